/*
 * Builds the bytes of a small PE file from a layout, without making its offsets, counts and sizes
 * agree with each other.
 */
#include "test/harness/pe_image.h"

#include <algorithm>

namespace korvat::test {
namespace {

// Writes little-endian and grows the image with zeros when needed, so a result can be longer than
// image_size.
void Put(std::string* image, size_t at, uint64_t value, size_t bytes) {
  if (image->size() < at + bytes) image->resize(at + bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) {
    (*image)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

}  // namespace

std::string PeImage(const PeLayout& layout) {
  std::string image(layout.image_size, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  Put(&image, 0x3C, layout.pe_offset, 4);
  const size_t pe = layout.pe_offset;
  if (pe >= layout.image_size) return image;  // the headers lie outside
  image.replace(pe, layout.signature.size(), layout.signature);
  const size_t optional = pe + 24;
  const size_t count_at = layout.magic == kPe32 ? 92 : 108;
  // For PE32+ with 16 directories this gives 108 + 4 + 8 * 16 = 240.
  const uint16_t optional_size =
      layout.optional_size != 0
          ? layout.optional_size
          : static_cast<uint16_t>(count_at + 4 + 8 * layout.directory_count);
  Put(&image, pe + 4 + 2, layout.section_count, 2);
  Put(&image, pe + 4 + 16, optional_size, 2);
  if (layout.section_count > 0) {
    // This sets the raw size only; the raw data offset is not set, so with 0 there the size is
    // also the end.
    Put(&image, optional + optional_size + 16, layout.sections_end, 4);
  }
  Put(&image, optional, layout.magic, 2);
  Put(&image, optional + count_at, layout.directory_count, 4);
  // Directory entry 4, written whatever directory_count says; with the defaults it lies at 152 +
  // 108 + 4 + 32 = 296.
  const size_t security = optional + count_at + 4 + 4 * 8;
  Put(&image, security, layout.table_offset, 4);
  Put(&image, security + 4, layout.table_size, 4);
  image.resize(std::max(image.size(), layout.image_size), '\0');
  return image;
}

}  // namespace korvat::test

// Minimal PE images for tests of the certificate table: just the headers
// that locate it (DOS header, PE signature, file header, optional header
// with its data directories), each field settable to a malformed value.
#ifndef KORVAT_TEST_HARNESS_PE_IMAGE_H_
#define KORVAT_TEST_HARNESS_PE_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvat::test {

constexpr uint16_t kPe32 = 0x10B;
constexpr uint16_t kPe32Plus = 0x20B;

struct PeLayout {
  uint16_t magic = kPe32Plus;
  uint32_t pe_offset = 0x80;
  std::string signature = std::string("PE\0\0", 4);
  // 0: room for every directory of `directory_count`.
  uint16_t optional_size = 0;
  uint32_t directory_count = 16;
  // The security entry: the certificate table's file offset and size.
  uint32_t table_offset = 0;
  uint32_t table_size = 0;
  // The count of section headers, which follow the optional header; the
  // first of them, when there is one, has its raw data end at `sections_end`.
  uint16_t section_count = 0;
  uint32_t sections_end = 0;
  // The whole image, headers included, padded with zeros.
  size_t image_size = 512;
};

std::string PeImage(const PeLayout& layout);

}  // namespace korvat::test

#endif  // KORVAT_TEST_HARNESS_PE_IMAGE_H_

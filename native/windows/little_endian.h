// The little-endian fields of the file formats the launcher and its tool
// read and write (ZIP headers, the PE headers, mount-point reparse data,
// version resources, the launch-info length): one way to load and store
// them: on a little-endian host (every processor Windows runs on) a value's
// own bytes are the field, elsewhere (the portable stamping tool on another
// host) the bytes are put in order one by one.
#ifndef KORVAT_NATIVE_WINDOWS_LITTLE_ENDIAN_H_
#define KORVAT_NATIVE_WINDOWS_LITTLE_ENDIAN_H_

#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(_MSC_VER) || \
    (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
#define KORVAT_LITTLE_ENDIAN_HOST 1
#else
#define KORVAT_LITTLE_ENDIAN_HOST 0
#endif

namespace korvat::native {

// The unsigned `Unsigned` stored in little-endian order at `at`.
template <typename Unsigned>
Unsigned LoadLittleEndian(const void* at) {
  static_assert(std::is_unsigned_v<Unsigned>);
  Unsigned value = 0;
  if (KORVAT_LITTLE_ENDIAN_HOST) {
    std::memcpy(&value, at, sizeof(value));
    return value;
  }
  const auto* bytes = static_cast<const unsigned char*>(at);
  for (size_t i = sizeof(Unsigned); i-- > 0;) {
    value = static_cast<Unsigned>((value << 8) | bytes[i]);
  }
  return value;
}

// Stores `value` at `at` in little-endian order.
template <typename Unsigned>
void StoreLittleEndian(void* at, Unsigned value) {
  static_assert(std::is_unsigned_v<Unsigned>);
  if (KORVAT_LITTLE_ENDIAN_HOST) {
    std::memcpy(at, &value, sizeof(value));
    return;
  }
  auto* bytes = static_cast<unsigned char*>(at);
  for (size_t i = 0; i < sizeof(Unsigned); ++i) {
    bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

}  // namespace korvat::native

#endif  // KORVAT_NATIVE_WINDOWS_LITTLE_ENDIAN_H_

// The parts of the C++ runtime (and, at the end, of MinGW's start-up code)
// that the launcher replaces to stay small: a build tool keeps one copy of
// the launcher per target. With libstdc++ linked statically, its helpers
// that throw the standard exceptions (std::__throw_*) bring in the
// exception runtime, the copy-on-write strings of std::logic_error and its
// kin, and, through the exception runtime's mutex and thread-local
// storage, winpthread: about a fifth of the image for code that never
// runs. Nothing in the launcher throws or catches (it is built with
// -fno-exceptions), so each helper ends the process as the uncaught
// exception would have: through abort(). Everything here is for libstdc++
// and MinGW; other runtimes keep their own.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#ifdef __GLIBCXX__

namespace std {

void __throw_bad_exception() { std::abort(); }
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_bad_cast() { std::abort(); }
void __throw_bad_typeid() { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_domain_error(const char*) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_runtime_error(const char*) { std::abort(); }
void __throw_range_error(const char*) { std::abort(); }
void __throw_overflow_error(const char*) { std::abort(); }
void __throw_underflow_error(const char*) { std::abort(); }

}  // namespace std

// libstdc++'s operator new throws std::bad_alloc itself, which brings in
// the same exception runtime. Running out of memory ends the launcher as
// before, without it. The runtime's operator new[] comes down to this one,
// and its operator delete frees with free().
void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) std::abort();
  return block;
}

// libstdc++ is built with unwind tables, and the linker keeps every
// function that has unwind data once its object file is linked (the
// .pdata sections are kept whole), so a single member of std::string or
// std::wstring taken from the library's precompiled instantiations brings
// all of them, some 24 KB each, and their unwind data the exception
// runtime. Instantiated here with this build's flags, the members come
// without unwind data, and the linker drops those that nothing calls.
template class std::basic_string<char>;
template class std::basic_string<wchar_t>;

// The default terminate handler demangles the type of an uncaught exception
// for its message, which links a demangler of some 70 KiB. Nothing is
// thrown on purpose.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

#endif  // __GLIBCXX__

#ifdef __MINGW32__
// MinGW's start-up code applies the image's pseudo-relocations, which the
// linker makes only for data taken from a DLL without an import
// declaration. The launcher has none, and the relocator (3.5 KB with its
// section walk and messages) would walk an empty list; should one ever
// appear, the launcher stops at once rather than run with an unrelocated
// reference.
extern "C" {
extern const char __RUNTIME_PSEUDO_RELOC_LIST__[];
extern const char __RUNTIME_PSEUDO_RELOC_LIST_END__[];

void _pei386_runtime_relocator() {
  if (&__RUNTIME_PSEUDO_RELOC_LIST__[0] !=
      &__RUNTIME_PSEUDO_RELOC_LIST_END__[0]) {
    std::abort();
  }
}

// The start-up code hands the math library this hook for its domain and
// range errors; MinGW's own prints them with fprintf. The launcher calls
// no math function, and 0 leaves any error to the runtime's default.
struct _exception;
int _matherr(struct _exception*) { return 0; }

// The thread-local storage callback runs the destructors of the keys that
// threads register through __mingwthr_key_dtor, and resets the x87 unit of
// each new thread. The launcher registers no key (code that did would
// bring MinGW's callback back, and the link would fail on the second
// definition) and does no x87 arithmetic.
int __mingw_TLScallback(void*, unsigned long, void*) { return 1; }
}  // extern "C"
#endif  // __MINGW32__

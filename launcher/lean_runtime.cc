// The parts of the C++ runtime (and, at the end, MinGW's start-up code)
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

#include "launcher/subsystem/subsystem.h"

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
// before, without it.
void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) std::abort();
  return block;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
// libstdc++'s own, which do the same, come with unwind data, and with it a
// section of their own in the image.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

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
// The launcher's own start-up, in place of MinGW's (linked with
// -nostartfiles and this entry point). MinGW's start-up code sets up what
// the launcher does not use (thread-local storage callbacks, the x87 unit,
// signal-style handling of exceptions, the math library's error hook,
// wildcard expansion of the arguments, pseudo-relocations of data imported
// without a declaration) and brings some 4 KB of code and two sections of
// its own. msvcrt.dll initialises its stdio and heap when it is loaded;
// what is left is the application type, the arguments, the static
// constructors, and the exit.
extern "C" {
struct _startupinfo {
  int newmode;
};
int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** envp,
                   int expand_wildcards, _startupinfo* info);
void __set_app_type(int type);

// Laid out by the linker: -1, the constructors of every object, 0.
typedef void (*StaticConstructor)();
extern const StaticConstructor __CTOR_LIST__[];
// The pseudo-relocations that the linker makes only for data taken from a
// DLL without an import declaration; the launcher has none.
extern const char __RUNTIME_PSEUDO_RELOC_LIST__[];
extern const char __RUNTIME_PSEUDO_RELOC_LIST_END__[];
}

int wmain(int argc, wchar_t* argv[]);

namespace {

// As MinGW's start-up code does: the constructors in reverse order of
// their place in the list (the linker puts later priorities first).
void RunStaticConstructors() {
  size_t count = 0;
  while (__CTOR_LIST__[count + 1] != nullptr) ++count;
  for (; count > 0; --count) __CTOR_LIST__[count]();
}

}  // namespace

extern "C" [[noreturn]] void LauncherEntryPoint() {
  // Should data ever be imported without a declaration, the launcher stops
  // at once rather than run with an unrelocated reference.
  if (&__RUNTIME_PSEUDO_RELOC_LIST__[0] !=
      &__RUNTIME_PSEUDO_RELOC_LIST_END__[0]) {
    std::abort();
  }
  __set_app_type(korvat::launcher::RuntimeAppType());
  int argc = 0;
  wchar_t** argv = nullptr;
  wchar_t** envp = nullptr;
  _startupinfo info = {0};
  // The arguments as they were typed: no wildcard is expanded.
  if (__wgetmainargs(&argc, &argv, &envp, 0, &info) < 0) std::abort();
  RunStaticConstructors();
  std::exit(wmain(argc, argv));
}
#endif  // __MINGW32__

// zig's start-up code calls main whatever the options say: the programs'
// wmain, with the arguments as they were typed (no wildcard expanded).
#include <stddef.h>

typedef struct {
  int newmode;
} StartupInfo;
int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** envp,
                   int expand_wildcards, StartupInfo* info);
int wmain(int argc, wchar_t** argv);

int main(void) {
  int argc = 0;
  wchar_t** argv = NULL;
  wchar_t** envp = NULL;
  StartupInfo info = {0};
  __wgetmainargs(&argc, &argv, &envp, 0, &info);
  return wmain(argc, argv);
}

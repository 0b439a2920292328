// Opens the file named by its argument for update through the platform layer
// and prints the number the open gave, so that a test can see that number
// while the fault injector makes the calls under it fail.
#include <cstdio>

#include "common/platform.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  telvarn::Handle h = telvarn::kNoHandle;
  std::printf("%d\n", telvarn::plat_open_update(argv[1], &h));
  return 0;
}

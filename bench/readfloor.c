/* readfloor: the floor for checking a small document.  Reads a file to its
 * end with 64 KB reads and prints how many bytes it held: what any checker
 * must at least do with its dictionary.  Built static, so that starting it
 * costs no dynamic loading.
 *
 *   readfloor FILE
 */
#include "benchfile.h"

static unsigned char buffer[65536];

int main(int argc, char **argv) {
  int fd = open_argument(argc, argv, "readfloor");
  long long bytes = 0;
  for (;;) {
    size_t got = read_block(fd, buffer, sizeof buffer, argv[1]);
    if (got == 0) break;
    bytes += (long long)got;
  }
  close(fd);
  printf("%lld\n", bytes);
  return 0;
}

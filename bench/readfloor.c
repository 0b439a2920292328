/* readfloor: the floor for checking a small document.  Reads a file to its
 * end with 64 KB reads and prints how many bytes it held: what any checker
 * must at least do with its dictionary.  Built static, so that starting it
 * costs no dynamic loading.
 *
 *   readfloor FILE
 */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

static unsigned char buffer[65536];

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: readfloor FILE\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  long long bytes = 0;
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      perror(argv[1]);
      return 1;
    }
    if (got == 0) break;
    bytes += got;
  }
  close(fd);
  printf("%lld\n", bytes);
  return 0;
}

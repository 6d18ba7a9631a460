/* The floor of a scripted run: the least a program can do that reads the
 * same answers and writes the same file. It copies standard input to
 * standard output, then creates FILE and writes SIZE bytes to it in blocks
 * of 512 bytes, and does nothing else. bench/run builds it statically, as
 * the release program is built, and measures the program against it, so
 * that the start of the C library, which both pay, counts on both sides.
 *
 * Usage: floor FILE SIZE
 */
#include <fcntl.h>
#include <unistd.h>

static char block[512];

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  long size = 0;
  for (const char *p = argv[2]; *p >= '0' && *p <= '9'; ++p) size = size * 10 + (*p - '0');
  char in[4096];
  ssize_t n;
  while ((n = read(0, in, sizeof in)) > 0) {
    if (write(1, in, (size_t)n) != n) return 1;
  }
  if (n < 0) return 1;
  int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return 1;
  for (long left = size; left > 0; left -= sizeof block) {
    size_t count = left < (long)sizeof block ? (size_t)left : sizeof block;
    if (write(fd, block, count) != (ssize_t)count) return 1;
  }
  return close(fd) == 0 ? 0 : 1;
}

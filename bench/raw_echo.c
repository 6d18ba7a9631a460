/* The floor of keystroke echo: the least a program can do that shows each
 * key as it is typed. It puts the terminal on standard input in raw mode,
 * writes "ready", then writes back every byte it reads, one write for each
 * read, until Ctrl+D, and puts the terminal back. bench/run builds it
 * statically, types into it on a pseudo-terminal beside the program, and
 * measures the time from a key to its echo for both.
 *
 * Usage: raw_echo
 */
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios saved;
  if (tcgetattr(0, &saved) != 0) return 1;
  struct termios raw = saved;
  raw.c_iflag &= ~(tcflag_t)(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
  raw.c_oflag &= ~(tcflag_t)OPOST;
  raw.c_lflag &= ~(tcflag_t)(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSANOW, &raw) != 0) return 1;
  int status = write(1, "ready\r\n", 7) == 7 ? 0 : 1;
  char bytes[256];
  ssize_t n;
  while (status == 0 && (n = read(0, bytes, sizeof bytes)) > 0) {
    if (bytes[0] == 4) break;
    if (write(1, bytes, (size_t)n) != n) status = 1;
  }
  tcsetattr(0, TCSADRAIN, &saved);
  return status;
}

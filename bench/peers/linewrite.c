/* linewrite: the floor of bench/compare.
 *
 * Copies FILE to standard output with one write() per line, line feed
 * included, and does nothing else: what any converter that writes each
 * record with its own write() pays at least for the same number of lines.
 *
 *   cc -O2 -o linewrite linewrite.c && ./linewrite small.jsonl > /dev/null
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int put(const char *p, size_t n) {
    while (n > 0) {
        ssize_t w = write(STDOUT_FILENO, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        p += w;
        n -= (size_t)w;
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: linewrite FILE\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    size_t cap = (size_t)1 << 20, held = 0;
    char *buf = malloc(cap);
    if (!buf) return 1;
    for (;;) {
        if (held == cap) { /* one line longer than the buffer */
            cap *= 2;
            char *bigger = realloc(buf, cap);
            if (!bigger) return 1;
            buf = bigger;
        }
        ssize_t got = read(fd, buf + held, cap - held);
        if (got < 0) {
            if (errno == EINTR) continue;
            perror("read");
            return 1;
        }
        if (got == 0) break;
        held += (size_t)got;
        char *start = buf, *end = buf + held, *nl;
        while ((nl = memchr(start, '\n', (size_t)(end - start))) != NULL) {
            if (put(start, (size_t)(nl + 1 - start)) != 0) {
                perror("write");
                return 1;
            }
            start = nl + 1;
        }
        held = (size_t)(end - start);
        memmove(buf, start, held);
    }
    if (held > 0 && put(buf, held) != 0) {
        perror("write");
        return 1;
    }
    free(buf);
    close(fd);
    return 0;
}

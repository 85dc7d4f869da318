/* The least a server can do for a static file over HTTP/1.1 without keep-alive, as the
 * limit the benchmark sets ours against: one thread; per request accept4, one read, the
 * prepared head, sendfile, close. No parsing beyond the path, no limits, no log.
 *
 *     minimal_server PORT FILE...
 *
 * Serves each FILE at "/" followed by its name without folders (a .png as image/png,
 * anything else as text/html), from a descriptor opened once; 404 for anything else. */
#define _GNU_SOURCE
#include <netinet/in.h>
#include <signal.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#define MAX_FILES 16

struct file {
  char path[256];
  int fd;
  off_t size;
  char head[256];
  size_t head_size;
};

static struct file files[MAX_FILES];
static int file_count;

static const char not_found[] = "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

static void prepare(const char *name) {
  struct file *f = &files[file_count++];
  const char *base = strrchr(name, '/');
  snprintf(f->path, sizeof f->path, "/%s", base ? base + 1 : name);
  f->fd = open(name, O_RDONLY);
  struct stat st;
  if (f->fd < 0 || fstat(f->fd, &st) != 0) {
    perror(name);
    exit(1);
  }
  f->size = st.st_size;
  const char *type = strstr(name, ".png") ? "image/png" : "text/html";
  f->head_size = (size_t)snprintf(f->head, sizeof f->head,
                                  "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: %s\r\n"
                                  "Content-Length: %lld\r\n\r\n",
                                  type, (long long)f->size);
}

static const struct file *find(const char *request, ssize_t length) {
  const char *path = memchr(request, ' ', (size_t)length);
  if (!path) return NULL;
  ++path;
  const char *end = memchr(path, ' ', (size_t)(request + length - path));
  if (!end) return NULL;
  for (int i = 0; i < file_count; ++i) {
    if ((size_t)(end - path) == strlen(files[i].path) && memcmp(path, files[i].path, (size_t)(end - path)) == 0) {
      return &files[i];
    }
  }
  return NULL;
}

int main(int argc, char **argv) {
  if (argc < 3 || argc - 2 > MAX_FILES) {
    fprintf(stderr, "usage: %s PORT FILE...\n", argv[0]);
    return 2;
  }
  for (int i = 2; i < argc; ++i) prepare(argv[i]);
  signal(SIGPIPE, SIG_IGN);  /* a client that leaves mid-file ends its own request only */
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons((uint16_t)atoi(argv[1])),
                                .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
  if (bind(listener, (struct sockaddr *)&address, sizeof address) != 0 || listen(listener, 128) != 0) {
    perror("bind");
    return 1;
  }
  char request[4096];
  for (;;) {
    const int client = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
    if (client < 0) continue;
    const ssize_t length = read(client, request, sizeof request);
    const struct file *f = length > 0 ? find(request, length) : NULL;
    if (f) {
      send(client, f->head, f->head_size, MSG_MORE | MSG_NOSIGNAL);
      off_t offset = 0;
      while (offset < f->size && sendfile(client, f->fd, &offset, (size_t)(f->size - offset)) > 0) {
      }
    } else if (length > 0) {
      send(client, not_found, sizeof not_found - 1, MSG_NOSIGNAL);
    }
    close(client);
  }
}

/* Test harness: runs one test program with private HOME, XDG and TMPDIR
 * folders, answers no box (non-interactive), reaps every process the test
 * starts (as a child subreaper) and removes the folders afterwards. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <ftw.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Walk callback for nftw(): returning 0 even after a failed remove() keeps the walk going, so one
   stubborn entry does not leave the rest behind. */
static int rm_entry(const char *path, const struct stat *sb, int flag, struct FTW *ftw)
{
    (void)sb; (void)flag; (void)ftw;
    remove(path);
    return 0;
}

static void make_dir(const char *root, const char *name, const char *var)
{
    /* setenv() copies the value, so this local buffer may go away on return; a null var makes the
       folder without naming it in the environment. */
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", root, name);
    mkdir(path, 0700);
    if (var)
        setenv(var, path, 1);
}

/* Children of this process (orphans are re-parented to us). */
static int list_children(pid_t *out, int max)
{
    int n = 0;
    DIR *d = opendir("/proc");
    if (!d)
        return 0;
    struct dirent *e;
    pid_t self = getpid();
    while ((e = readdir(d)) && n < max) {
        char *end;
        long pid = strtol(e->d_name, &end, 10);
        /* /proc also holds names such as "self" or "meminfo"; only an entry that is a number to
           its last character is a process. */
        if (*end || pid <= 0)
            continue;
        char path[64], buf[512];
        snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE *f = fopen(path, "r");
        if (!f)
            continue;
        size_t len = fread(buf, 1, sizeof buf - 1, f);
        fclose(f);
        buf[len] = 0;
        /* The command name stands in parentheses and may itself hold blanks and ")", so the fields
           are read from behind the last one. */
        char *rp = strrchr(buf, ')');
        if (!rp)
            continue;
        char state;
        long ppid;
        /* Zombies are left out because they have ended already and reap_all() collects them;
           counting them would keep the wait in main() going. */
        if (sscanf(rp + 1, " %c %ld", &state, &ppid) == 2 && ppid == self && state != 'Z')
            out[n++] = (pid_t)pid;
    }
    closedir(d);
    return n;
}

static void reap_all(void)
{
    while (waitpid(-1, NULL, WNOHANG) > 0) {
    }
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: cv_test_harness PROGRAM [ARGS...]\n");
        return 2;
    }
    /* Set before the fork, so that a grandchild whose parent dies comes to this process and
       list_children() can find it. */
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

    const char *base = getenv("TMPDIR");
    if (!base || !*base)
        base = "/tmp";
    char root[4096];
    snprintf(root, sizeof root, "%s/cv-test-XXXXXX", base);
    if (!mkdtemp(root)) {
        perror("mkdtemp");
        return 2;
    }
    make_dir(root, "home", "HOME");
    make_dir(root, "config", "XDG_CONFIG_HOME");
    make_dir(root, "data", "XDG_DATA_HOME");
    make_dir(root, "cache", "XDG_CACHE_HOME");
    make_dir(root, "runtime", "XDG_RUNTIME_DIR");
    make_dir(root, "tmp", "TMPDIR");
    setenv("CORVANE_NONINTERACTIVE", "1", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DESKTOP_STARTUP_ID");
    unsetenv("XDG_ACTIVATION_TOKEN");

    pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 2;
    }
    if (child == 0) {
        execv(argv[1], argv + 1);
        perror("execv");
        /* _exit() skips the exit handlers and buffered output the child has inherited from this
           process. */
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    /* Give what the test left running a moment to end, then end it. */
    pid_t kids[256];
    int leftover = 0;
    /* Rounds are 100 ms apart: SIGTERM goes out after about 2 s, SIGKILL after about 5 s, and the
       wait ends after about 6 s. Processes orphaned by a kill turn up here in a later round. */
    for (int round = 0; round < 60; ++round) {
        reap_all();
        int n = list_children(kids, 256);
        if (n == 0)
            break;
        /* Holds the last count that was not zero, so processes that end by themselves in the grace
           time are reported too. */
        leftover = n;
        if (round == 20)
            for (int i = 0; i < n; ++i)
                kill(kids[i], SIGTERM);
        if (round == 50)
            for (int i = 0; i < n; ++i)
                kill(kids[i], SIGKILL);
        struct timespec ts = {0, 100 * 1000 * 1000};
        nanosleep(&ts, NULL);
    }
    reap_all();
    if (leftover)
        fprintf(stderr, "cv_test_harness: %d process(es) outlived the test and were reaped\n", leftover);

    /* FTW_DEPTH visits a folder after its contents, when remove() can take it; FTW_PHYS keeps the
       walk from following links out of the root. */
    nftw(root, rm_entry, 32, FTW_DEPTH | FTW_PHYS);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    fprintf(stderr, "cv_test_harness: test ended by signal %d\n", WTERMSIG(status));
    /* The shell's convention: a test ended by signal 11 gives 139. */
    return 128 + WTERMSIG(status);
}

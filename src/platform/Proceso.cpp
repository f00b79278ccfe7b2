#include "platform/Proceso.h"

#include <QDir>
#include <QtGlobal>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

void IgnorarTuberiasRotas() {
#ifdef Q_OS_UNIX
  // Windows has no such signal: a write there just fails.
  struct sigaction accion {};
  accion.sa_handler = SIG_IGN;
  sigemptyset(&accion.sa_mask);
  sigaction(SIGPIPE, &accion, nullptr);
  // Ignoring is not enough on its own. The scanner library puts the default action back each
  // time it has joined a scan's reader thread, whatever the program had chosen, while another
  // scan may still be running; and a test harness installs its own crash handler over it. A
  // blocked signal is never delivered, whichever action is set later: blocked here, before any
  // thread exists, it is blocked in every thread, since each starts with its creator's mask.
  // The error of the write is all that remains.
  sigset_t tuberia;
  sigemptyset(&tuberia);
  sigaddset(&tuberia, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &tuberia, nullptr);
#endif
}

void ImpedirVolcadosMemoria() {
#ifdef Q_OS_LINUX
  // Both limits: a soft one alone could be raised again by the process itself or a library.
  const rlimit ninguno{0, 0};
  ::setrlimit(RLIMIT_CORE, &ninguno);
  // Not dumpable also keeps the system's crash collector (a core pattern that pipes to a
  // program ignores the size limit) from taking an image, and ptrace and /proc/<pid>/mem from
  // other processes of the same user. The process itself still reads its own /proc/self.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

bool ProcesoVivo(qint64 pid) {
  if (pid <= 0) return false;
#ifdef Q_OS_WIN
  return true;  // never taken for dead: the claim then waits for its time to run out
#else
  // A process that exists but belongs to another user answers EPERM: it is alive.
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

void BajarPrioridadHilo() {
#ifdef Q_OS_LINUX
  // Batch at the lowest nice rather than idle: an idle thread gets nothing while any other
  // process of the machine wants the processor, even one that is itself at nice 19, and pages
  // then waited minutes for their text. At nice 19 the window and every interactive program
  // still come first, and recognition keeps its fair share against other background work.
  sched_param p{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &p);
  // The nice value of this thread alone: on Linux a thread's own id names just the thread.
  ::setpriority(PRIO_PROCESS, id_t(::gettid()), 19);
#endif
}

int HilosProceso() {
#ifdef Q_OS_LINUX
  // Every thread of the process is a folder of /proc/self/task.
  return int(QDir(QStringLiteral("/proc/self/task"))
                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                 .size());
#else
  return -1;
#endif
}

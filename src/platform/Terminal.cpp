/*
 * Prompts, then reads one line from standard input byte by byte, saving the terminal's settings
 * before the read and putting them back after it.
 */
#include "platform/Terminal.h"

#include <cstdio>
#include <string>

#ifndef Q_OS_WIN
#include <termios.h>
#include <unistd.h>
#endif

#include "platform/db/ClaveCifrado.h"

bool LeerLineaSecreta(const QString& pregunta, QString& linea) {
  linea.clear();
  std::fputs(pregunta.toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
#ifndef Q_OS_WIN
  termios antes{};
  const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &antes) == 0;
  if (terminal) {
    termios sinEco = antes;
    sinEco.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &sinEco);
  }
#endif
  std::string leida;
  // An empty line still counts as read: Enter alone gives true and "", end of input before the
  // first byte gives false.
  bool hay = false;
  for (int c; (c = std::fgetc(stdin)) != EOF;) {
    hay = true;
    if (c == '\n') break;
    leida.push_back(char(c));
  }
#ifndef Q_OS_WIN
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &antes);
    std::fputc('\n', stderr);
  }
#endif
  // A line ended by CR LF leaves its CR here.
  if (!leida.empty() && leida.back() == '\r') leida.pop_back();
  linea = QString::fromUtf8(leida.data(), qsizetype(leida.size()));
  // The bytes read stay nowhere but in the caller's text.
  std::fill(leida.begin(), leida.end(), '\0');
  return hay;
}

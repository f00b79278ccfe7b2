#pragma once
// Reading a secret from the standard input: what a command line run by hand asks, without the
// typed letters on the screen; from a pipe (a script), one line as it comes.

#include <QString>

// Writes the prompt to the standard error and reads one line of the standard input (without
// its end of line), with the terminal's echo off while it is typed. False at the end of input.
bool LeerLineaSecreta(const QString& pregunta, QString& linea);

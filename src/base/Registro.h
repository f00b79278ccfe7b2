#pragma once
// The per-user settings store: named text values under the program's settings key.

#include <QString>

// The settings key of the program; callers pass "" to mean it.
inline const QString ClaveRegistroPrograma = QStringLiteral("software\\brantovelix\\karvolenta");

// Longest value the store keeps, in characters.
constexpr int LongitudMaximaValorRegistro = 101;

// What the options store for a list they had nothing to offer in (no drive, no scanner): a
// value of its own, told apart from "-1", a setting never stored.
inline const QString ValorSinOpciones = QStringLiteral("-2");

// The value's text, or "-1" when it is missing or cannot be read.
QString LeerClaveReg(const QString& Valor, const QString& Clave = QString());

// Stores the value. A value longer than 101 characters is refused: false, with the current
// run-time error set for the caller to report through MostrarErrores.
bool GrabarClaveReg(const QString& Valor, const QString& Texto, const QString& Clave = QString());

// The longest server connection URI kept in the settings: one that names its certificate
// files' paths is longer than the other settings' limit.
constexpr int LongitudMaximaServidor = 1000;
// Stores the setting Servidor (the archive's server, without password), up to that length. A
// URI that carries a password is refused (and written nowhere): false with the current
// run-time error saying where the password belongs.
bool GrabarServidorReg(const QString& uri);

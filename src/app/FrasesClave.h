#pragma once
// The passphrase of a new archive: the checks a chosen one must pass, the plain hint of its
// strength, and the ones the program generates (words of the user's language, or groups of
// letters and digits) from the system's cryptographic random source.

#include <QString>
#include <QStringList>

// A chosen passphrase has at least this many characters, counted after NFC normalisation (the
// form every workstation derives the key from).
constexpr int LongitudMinimaFrase = 12;
// A generated key: this many words of a list of at least MinimoPalabrasLista (110 bits), or
// this many groups of letters and digits (125 bits).
constexpr int PalabrasGeneradas = 10;
constexpr int MinimoPalabrasLista = 2048;
constexpr int GruposGenerados = 5;
constexpr int SimbolosPorGrupo = 5;
// The symbols of the groups: digits and small letters, without the letters that read as
// digits or as each other (i, l, o, u).
inline const QString SimbolosGrupos = QStringLiteral("0123456789abcdefghjkmnpqrstvwxyz");

// The characters of the passphrase as the key is derived from it.
int LongitudFrase(const QString& frase);

enum class FuerzaFrase { Debil, Aceptable, Fuerte };
// A rough guess of the bits of a chosen passphrase, from its length and the classes of
// characters it uses (small letters, capitals, digits, anything else), and the hint it gives.
double BitsFrase(const QString& frase);
FuerzaFrase EvaluarFrase(const QString& frase);

enum class ErrorFraseNueva {
  Ninguno,
  Vacia,      // nothing typed
  Corta,      // fewer than LongitudMinimaFrase characters
  Distintas,  // the repetition differs (after normalisation)
};
ErrorFraseNueva ComprobarFraseNueva(const QString& frase, const QString& repetida);

// The word list of the language (0 Catalan, 1 Spanish), compiled into the program.
QStringList PalabrasIdioma(qint16 idioma);

struct FraseGenerada {
  QString Frase;    // empty when the random source failed
  double Bits = 0;  // how many bits of the random source it carries
};
// PalabrasGeneradas words of the language's list, joined by '-'.
FraseGenerada GenerarFrasePalabras(qint16 idioma);
// GruposGenerados groups of SimbolosPorGrupo symbols of SimbolosGrupos, joined by '-'.
FraseGenerada GenerarFraseGrupos();

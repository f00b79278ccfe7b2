/*
 * Measures, checks and generates passphrases. The measuring and checking functions work on the
 * form NormalizarFrase returns, so that length, strength and equality refer to the text the key
 * comes from. EvaluarFrase builds on BitsFrase and LongitudFrase, while the generators know their
 * bits exactly from the number of draws and the size of the set drawn from. A generator that
 * cannot finish returns an empty FraseGenerada, so callers must look at Frase before using it.
 */
#include "app/FrasesClave.h"

#include <QFile>
#include <cmath>

#include "app/Ayuda.h"
#include "platform/Azar.h"
#include "platform/db/ClaveCifrado.h"

namespace {

// Above these a chosen passphrase reads as fair, then as strong. A generated key carries more
// than the second.
constexpr double BitsAceptable = 60;
constexpr double BitsFuerte = 90;

}  // namespace

// Counts code points, not UTF-16 units: a symbol stored as a surrogate pair is one character here,
// where QString::size() would give two.
int LongitudFrase(const QString& frase) {
  return int(bd::cifrado::NormalizarFrase(frase).toUcs4().size());
}

// Length times log2 of the summed sizes of the classes present. Twelve small letters give 12 *
// log2(26), about 56 bits; twelve characters mixing small letters, capitals and digits give 12 *
// log2(62), about 71.
double BitsFrase(const QString& frase) {
  const QString f = bd::cifrado::NormalizarFrase(frase);
  bool minusculas = false, mayusculas = false, digitos = false, otros = false;
  for (const QChar c : f) {
    // The low half of a surrogate pair matches no branch; its high half has already marked the
    // pair as "otros".
    if (c.isLower())
      minusculas = true;
    else if (c.isUpper())
      mayusculas = true;
    else if (c.isDigit())
      digitos = true;
    else if (!c.isLowSurrogate())
      otros = true;
  }
  const int juego = (minusculas ? 26 : 0) + (mayusculas ? 26 : 0) + (digitos ? 10 : 0) +
                    (otros ? 33 : 0);
  // An empty passphrase ends here, since log2(0) is minus infinity and zero times that is not a
  // number.
  if (juego == 0) return 0;
  return LongitudFrase(f) * std::log2(double(juego));
}

FuerzaFrase EvaluarFrase(const QString& frase) {
  const double bits = BitsFrase(frase);
  // Both conditions are needed: ten characters of all four classes reach about 65 bits but are
  // still too short, and twelve small letters are long enough but stay below 60 bits.
  if (LongitudFrase(frase) < LongitudMinimaFrase || bits < BitsAceptable) return FuerzaFrase::Debil;
  return bits < BitsFuerte ? FuerzaFrase::Aceptable : FuerzaFrase::Fuerte;
}

ErrorFraseNueva ComprobarFraseNueva(const QString& frase, const QString& repetida) {
  if (frase.isEmpty()) return ErrorFraseNueva::Vacia;
  if (LongitudFrase(frase) < LongitudMinimaFrase) return ErrorFraseNueva::Corta;
  // Typed on two keyboards, or twice with a dead key, the same letters may come composed or
  // not: the key is derived from the normalised form, and so they are compared.
  QString a = bd::cifrado::NormalizarFrase(frase);
  QString b = bd::cifrado::NormalizarFrase(repetida);
  // The result is taken before the two normalised copies are wiped.
  const bool iguales = a == b;
  bd::cifrado::Borrar(a);
  bd::cifrado::Borrar(b);
  return iguales ? ErrorFraseNueva::Ninguno : ErrorFraseNueva::Distintas;
}

// Any value other than 0 selects the Spanish list. A list that cannot be opened comes back empty,
// which GenerarFrasePalabras refuses through its minimum size.
QStringList PalabrasIdioma(qint16 idioma) {
  IniciarRecursos();
  QFile f(idioma == 0 ? QStringLiteral(":/palabras/catalan.txt")
                      : QStringLiteral(":/palabras/castellano.txt"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList palabras;
  for (const QByteArray& linea : f.readAll().split('\n')) {
    const QString p = QString::fromUtf8(linea).trimmed();
    // Blank lines and those starting with '#' are not words; counting them would overstate the
    // bits.
    if (!p.isEmpty() && !p.startsWith(u'#')) palabras.append(p);
  }
  return palabras;
}

FraseGenerada GenerarFrasePalabras(qint16 idioma) {
  const QStringList palabras = PalabrasIdioma(idioma);
  // A shorter list would give less than the promised strength: 10 * log2(2048) is 110 bits.
  if (palabras.size() < MinimoPalabrasLista) return {};
  FraseGenerada g;
  QStringList partes;
  for (int i = 0; i < PalabrasGeneradas; ++i) {
    quint32 n = 0;
    // Each draw is independent, so a word may repeat; the bits formula relies on that.
    if (!NumeroAzar(quint32(palabras.size()), n)) return {};
    partes.append(palabras.at(qsizetype(n)));
  }
  g.Frase = partes.join(u'-');
  g.Bits = PalabrasGeneradas * std::log2(double(palabras.size()));
  return g;
}

FraseGenerada GenerarFraseGrupos() {
  FraseGenerada g;
  for (int grupo = 0; grupo < GruposGenerados; ++grupo) {
    if (grupo > 0) g.Frase.append(u'-');
    for (int i = 0; i < SimbolosPorGrupo; ++i) {
      quint32 n = 0;
      if (!NumeroAzar(quint32(SimbolosGrupos.size()), n)) {
        // The symbols already drawn are wiped, so a failure never hands back a partial key.
        bd::cifrado::Borrar(g.Frase);
        return {};
      }
      g.Frase.append(SimbolosGrupos.at(qsizetype(n)));
    }
  }
  // Five groups of five symbols from a set of 32 give 25 * 5 = 125 bits; the hyphens are fixed and
  // add none.
  g.Bits = GruposGenerados * SimbolosPorGrupo * std::log2(double(SimbolosGrupos.size()));
  return g;
}

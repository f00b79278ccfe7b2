/*
 * Turns database fields into the text a user edits and back, and prepares typed keys and texts
 * before a field or a statement takes them. CampoATexto and TextoACampo are the two directions,
 * both led by the field's type code. Typed numbers are read through LeerNumero with the default
 * QLocale, which also writes the doubles on display, so both sides agree on separators;
 * TextoANumero instead writes a point for statements. TextoACampo reports a refusal through *ok
 * and PonerErrorEjecucion. FiltrarTecla acts earlier, on single keys, and keeps no state between
 * them.
 */
#include "data/Conversiones.h"

#include <QLocale>
#include <cmath>
#include <limits>

#include "base/Errores.h"

namespace {

// The type codes a field may carry besides the engine's own (bd::Tipo...): those of the
// engine the archive came from, which screens' settings and callers still name.
constexpr int TipoEnteroCorto = 2;   // 16-bit integer
constexpr int TipoSimple = 4;        // single precision
constexpr int TipoEnteroLargo = 20;  // 64-bit integer
constexpr int TipoNumeroBinario = 128;
constexpr int TipoFechaHora = 135;
constexpr int TipoTextoAnsi = 200;

// Decides in TextoACampo what an empty text becomes and whether a text is read as a number. A code
// added here gets the 64-bit limits there unless it is given its own.
bool EsTipoNumerico(int tipo) {
  switch (tipo) {
    case TipoEnteroCorto:
    case bd::TipoEntero:
    case TipoSimple:
    case bd::TipoDoble:
    case TipoEnteroLargo:
    case TipoNumeroBinario:
      return true;
    default:
      return false;
  }
}

bool EsTipoFecha(int tipo) { return tipo == bd::TipoFecha || tipo == TipoFechaHora; }

// Writes *valor only on success, so a caller's default survives a failure; a null pointer just
// asks whether the text is a number. With Spanish separators "1.234,5" reads as 1234.5.
bool LeerNumero(const QString& texto, double* valor) {
  const QString t = texto.trimmed();
  if (t.isEmpty() || t == QLatin1String(",")) return false;
  bool ok = false;
  const double v = QLocale().toDouble(t, &ok);
  if (ok && valor) *valor = v;
  return ok;
}

}  // namespace

QString FormatoFecha(const QDate& fecha) { return fecha.toString(QStringLiteral("dd/MM/yyyy")); }

QString CampoATexto(const bd::Campo& campo) {
  const QVariant& v = campo.Valor;
  if (!v.isValid() || v.isNull()) {
    return (campo.Tipo == bd::TipoEntero || campo.Tipo == TipoSimple ||
            campo.Tipo == bd::TipoDoble)
               ? QStringLiteral("0")
               : QString();
  }
  if (campo.Tipo == bd::TipoFecha) {
    if (v.typeId() == QMetaType::QDateTime) return FormatoFecha(v.toDateTime().date());
    if (v.typeId() == QMetaType::QDate) return FormatoFecha(v.toDate());
  }
  switch (v.typeId()) {
    // Fifteen significant digits hide the binary remainder of a double: 0.1 + 0.2 shows as 0.3,
    // with the locale's separator.
    case QMetaType::Double: return QLocale().toString(v.toDouble(), 'g', 15);
    case QMetaType::LongLong: return QString::number(v.toLongLong());
    default: return v.toString();
  }
}

QVariant TextoACampo(const QString& Texto, const bd::Campo& campo, bool* ok) {
  return TextoACampo(Texto, campo.Tipo, campo.TamanoDefinido, ok);
}

QVariant TextoACampo(const QString& Texto, int tipo, int tamanoDefinido, bool* ok) {
  if (ok) *ok = true;
  if (Texto.isEmpty()) {
    // Zero goes back as an integer even for the single and double codes; an emptied date becomes
    // null instead, since no date stands for "none".
    if (EsTipoNumerico(tipo)) return QVariant(qlonglong(0));
    if (EsTipoFecha(tipo)) return QVariant();
    return QString();
  }
  if (EsTipoNumerico(tipo)) {
    const double v = ValorNumero(Texto);
    if (tipo == TipoSimple || tipo == bd::TipoDoble) return v;
    // A whole number the field cannot hold is refused: stored, it would come back as another
    // number (or, as a code, as a negative one).
    qint64 minimo = std::numeric_limits<qint64>::min();
    // These 64-bit limits stay for the codes that the branches below do not narrow.
    qint64 maximo = std::numeric_limits<qint64>::max();
    if (tipo == TipoEnteroCorto) {
      minimo = std::numeric_limits<qint16>::min();
      maximo = std::numeric_limits<qint16>::max();
    } else if (tipo == bd::TipoEntero) {
      minimo = std::numeric_limits<qint32>::min();
      maximo = std::numeric_limits<qint32>::max();
    }
    // Halves round away from zero, and the limits are checked after rounding: for a 16-bit field
    // 32767.4 becomes 32767 and fits, while 32767.5 becomes 32768 and is refused. The negated test
    // below also catches NaN, for which both comparisons are false.
    const double redondeado = std::round(v);
    // "< maximo + 1": the largest 64-bit number has no exact double, the one after it has.
    if (!(redondeado >= double(minimo) && redondeado < double(maximo) + 1.0)) {
      PonerErrorEjecucion(ErrorDesbordamiento,
                          TextoIdioma(QStringLiteral("El número %1 no hi cap: ha d'estar entre "
                                                     "%2 i %3"),
                                      QStringLiteral("El número %1 no cabe: debe estar entre %2 "
                                                     "y %3"))
                              .arg(Texto.trimmed())
                              .arg(minimo)
                              .arg(maximo));
      if (ok) *ok = false;
      return QVariant();
    }
    return QVariant(qlonglong(redondeado));
  }
  if (EsTipoFecha(tipo)) {
    // "5/3/2024" fails the two-digit pattern and is read by the second one. A text without a year,
    // such as "5/3", matches neither and is refused; ValidarFecha can complete it beforehand.
    QDate f = QLocale().toDate(Texto, QStringLiteral("dd/MM/yyyy"));
    if (!f.isValid()) f = QLocale().toDate(Texto, QStringLiteral("d/M/yyyy"));
    if (!f.isValid()) {
      PonerErrorEjecucion(13, TextoIdioma(QStringLiteral("No és una data: %1"),
                                          QStringLiteral("No es una fecha: %1"))
                                  .arg(Texto));
      if (ok) *ok = false;
      return QVariant();
    }
    return f;
  }
  if (tipo == TipoTextoAnsi || tipo == bd::TipoTexto) {
    // A longer text is cut to the defined size and *ok stays true; a size of 0 or less means no
    // limit.
    return tamanoDefinido > 0 ? Texto.left(tamanoDefinido) : Texto;
  }
  return Texto;
}

double ValorNumero(const QString& Texto) {
  double v = 0;
  return LeerNumero(Texto, &v) ? v : 0.0;
}

bool EsNumero(const QString& Texto) { return LeerNumero(Texto, nullptr); }

QVariant CampoAValor(const bd::Campo& campo) { return campo.Valor; }

QString TextoANumero(const QString& Texto) {
  if (Texto.isEmpty()) return QStringLiteral("0");
  const double v = ValorNumero(Texto);
  // Plain digits with a point whatever the locale: this text goes into statements.
  if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(qlonglong(v));
  // Reached by fractions and by whole numbers from 1e15 up: "1234.5", but "1e+15" for the latter.
  return QString::number(v, 'g', 15);
}

QDate FechaHoy() { return QDate::currentDate(); }

// ---------------------------------------------------------------------------------------------
// Typed keys

namespace {

bool EsDigito(qint16 c) { return c >= '0' && c <= '9'; }

// Modes 0, 1 and 6 share the whole-number set once the separators have been converted.
qint16 FiltrarNumero(qint16 c) { return (EsDigito(c) || c == '-' || c == TeclaRetroceso) ? c : 0; }

// Shifts only a to z; accented letters and other codes pass unchanged, so FiltrarTecla treats ñ
// and ç itself.
qint16 Mayuscula(qint16 c) { return (c >= 'a' && c <= 'z') ? qint16(c - 'a' + 'A') : c; }

}  // namespace

// Works on the caller's variable through the reference. It sees one key without the text around
// it, so a second comma or a misplaced minus passes here. An unknown mode leaves the key as it
// was.
qint16 FiltrarTecla(qint16& KeyAscii, qint16 Modo) {
  qint16& c = KeyAscii;
  switch (Modo) {
    case 0:
      c = FiltrarNumero(c);
      break;
    case 1:
      // Either separator key types a comma; it is tested first because FiltrarNumero would drop
      // both.
      c = (c == '.' || c == ',') ? qint16(',') : FiltrarNumero(c);
      break;
    case 2:
      if (!EsDigito(c) && c != '/' && c != TeclaRetroceso) c = 0;
      break;
    case 3:
    case 4:
      if (c == 241)
        c = 209;  // ñ -> Ñ
      else if (c == 231)
        c = 199;  // ç -> Ç
      else if (c == TeclaEnter)
        c = 0;
      else
        c = Mayuscula(c);
      break;
    case 5:
      c = Mayuscula(c);
      // Runs after the capitals, or lower-case letters would be dropped; 64 to 90 is "@" plus A to
      // Z.
      if (c != TeclaRetroceso && !(c >= 64 && c <= 90) && !EsDigito(c)) c = 0;
      break;
    case 6:
      c = (c == '.' || c == ',') ? qint16('.') : FiltrarNumero(c);
      break;
    case 7:
      if (c == TeclaEnter) c = 0;
      break;
    default:
      break;
  }
  return c;
}

QString DoblarApostrofes(const QString& texto) {
  QString resultado;
  // Reserves the exact final length: "l'any" has 5 characters and 1 apostrophe, so 6.
  resultado.reserve(texto.size() + texto.count(QLatin1Char('\'')));
  for (QChar c : texto) {
    resultado += c;
    if (c == QLatin1Char('\'')) resultado += c;
  }
  return resultado;
}

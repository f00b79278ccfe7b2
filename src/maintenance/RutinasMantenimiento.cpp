/*
 * Holds the parts of the maintenance cycle that need no screen of their own: the button table for
 * each change of state, the reading of keys, moves to a neighbouring record, code checks, display
 * formats and new record numbers. Key text passes through ValorClave before it is bound to a
 * statement, while table and field names, which cannot be bound, pass through NombresValidos
 * before they are joined into the SQL. Database failures are shown to the user here and then
 * cleared, so callers see only a plain result such as false, an empty text or -1.
 */
#include "maintenance/RutinasMantenimiento.h"

#include <QApplication>
#include <QInputDialog>
#include <QDate>
#include <cmath>
#include <limits>

#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "data/ClaseCampo.h"
#include "data/Contadores.h"
#include "data/Conversiones.h"
#include "maintenance/PantallaMantenimiento.h"
#include "search/CondicionesBusqueda.h"

namespace {

// The first number of a table's counter, asked of the user; 1 for anything below 1. A number
// past what a code can hold is refused and asked again.
qint32 PreguntarPrimerNumero(const QString& NomTabla) {
  constexpr qint64 mayor = std::numeric_limits<qint32>::max();
  for (;;) {
    bool aceptado = false;
    const QString respuesta = QInputDialog::getText(
        QApplication::activeWindow(), QStringLiteral("Pregunta"),
        QStringLiteral("Entri el primer número de comptador para la taula <") + NomTabla +
            QStringLiteral(">"),
        QLineEdit::Normal, QStringLiteral("1"), &aceptado);
    // Cancelling counts as 0 and so ends in 1, the same as typing 0.
    const double n = aceptado ? ValorNumero(respuesta) : 0.0;
    if (n < 1) return 1;
    // The range is checked before the cast, since converting a double that does not fit is
    // undefined; a fraction is cut, so 2.7 becomes 2.
    if (n <= double(mayor)) return qint32(n);
    Mensaje(TextoIdioma(QStringLiteral("El primer número ha d'estar entre 1 i %1"),
                        QStringLiteral("El primer número debe estar entre 1 y %1"))
                .arg(mayor),
            QMessageBox::Critical, Traduccion.SustMen(0, 3));
  }
}

// Table and field names go into the statements' text; a name that is not plain is a fault of
// the calling screen, reported as such.
bool NombresValidos(std::initializer_list<QString> nombres) {
  // All the bad names are gathered first, so that one message lists them together.
  QStringList malos;
  for (const QString& n : nombres)
    if (!EsNombreSql(n)) malos.append(n);
  if (malos.isEmpty()) return true;
  PonerErrorEjecucion(ErrorArgumentoInvalido,
                      TextoIdioma(QStringLiteral("Nom de taula o de camp no vàlid: %1"),
                                  QStringLiteral("Nombre de tabla o de campo no válido: %1"))
                          .arg(malos.join(QStringLiteral(", "))));
  MostrarErrores();
  return false;
}

}  // namespace

namespace {

// One transition as a single number, so that the table reads as a switch over pairs of states.
constexpr int Par(int ViejoEstado, int NuevoEstado) { return ViejoEstado * 10 + NuevoEstado; }

}  // namespace

// Only describes the change; nothing is touched here. What a case does not set keeps the default
// of CambioBotones, and a pair outside the table comes back with Conocida false.
CambioBotones TransicionBotones(int ViejoEstado, int NuevoEstado) {
  CambioBotones c;
  auto todos = [&c] { c.Alta = c.Modificar = c.Baja = c.Buscar = c.Navegar = true; };
  c.Conocida = true;
  switch (Par(ViejoEstado, NuevoEstado)) {
    case Par(EstadoAbriendo, EstadoVacia):
      c.TagAlta = c.TagModificar = 0;
      c.Alta = true;
      break;
    case Par(EstadoAbriendo, EstadoConsulta):
      c.TagAlta = c.TagModificar = 0;
      todos();
      break;
    case Par(EstadoVacia, EstadoAlta):
      c.TagAlta = 1;
      // From an empty table there is no record to go back to, so only the accept caption changes;
      // adding from a shown record also changes the cancel one.
      c.TitulosBotones = CambioBotones::Titulos::Aceptar;
      c.Alta = true;
      break;
    case Par(EstadoConsulta, EstadoAlta):
      c.TagAlta = 1;
      c.TitulosBotones = CambioBotones::Titulos::AceptarCancelar;
      c.Alta = true;
      break;
    case Par(EstadoConsulta, EstadoModificar):
      c.TagModificar = 1;
      c.Modificar = true;
      break;
    case Par(EstadoAlta, EstadoVacia):
      c.TagAlta = 0;
      c.TitulosBotones = CambioBotones::Titulos::Restaurar;
      c.FocoAlta = true;
      c.Alta = true;
      break;
    case Par(EstadoAlta, EstadoConsulta):
      c.TagAlta = 0;
      c.TitulosBotones = CambioBotones::Titulos::Restaurar;
      todos();
      break;
    case Par(EstadoModificar, EstadoConsulta):
      c.TagModificar = 0;
      todos();
      break;
    // A delete starts from neither adding nor modifying, so these two cases set no tag and restore
    // no caption.
    case Par(EstadoBorrado, EstadoVacia):
      c.Alta = true;
      break;
    case Par(EstadoBorrado, EstadoConsulta):
      todos();
      break;
    default:
      c.Conocida = false;
      break;
  }
  return c;
}

// Gives the key as a typed value, so that the database compares it as text, date or number. Empty
// text fails for every type, and any type other than text or date is read as a number. Callers
// must test ok, because a failure returns only an empty variant.
QVariant ValorClave(const QString& texto, qint16 tipo, bool* ok) {
  *ok = false;
  if (texto.isEmpty()) return {};
  if (tipo == CampoTexto) {
    *ok = true;
    return texto;
  }
  if (tipo == CampoFecha) {
    // The parse is strict: 31/02/2024 is no date and fails.
    const QDate f = QDate::fromString(texto, QStringLiteral("dd/MM/yyyy"));
    if (!f.isValid()) return {};
    *ok = true;
    return f;
  }
  if (!EsNumero(texto)) return {};
  const double v = ValorNumero(texto);
  // Only whole numbers within 32 bits pass: 2147483647 is accepted, 2147483648 and any fraction
  // are refused.
  if (v != std::floor(v) || v < double(std::numeric_limits<qint32>::min()) ||
      v > double(std::numeric_limits<qint32>::max()))
    return {};
  *ok = true;
  return qlonglong(v);
}

QString UltimoCodigo(const QString& NombreTabla, const QString& CampoClave) {
  if (!NombresValidos({NombreTabla, CampoClave})) return {};
  bool ok = false;
  const QVariant maximo = Conexion.Escalar(
      QStringLiteral("select max(") + CampoClave + QStringLiteral(") from ") + NombreTabla, {},
      &ok);
  if (!ok) {
    MostrarErrores();
    Conexion.LimpiarErrores();
    return {};
  }
  // max() over no rows yields a null, so "-1" means an empty table, while the empty text returned
  // above means the query failed.
  if (!maximo.isValid() || maximo.isNull()) return QStringLiteral("-1");
  bd::Campo campo;
  campo.Valor = maximo;
  // The aggregate arrives as a bare value, so its field type is derived from the variant before
  // CampoATexto turns it into key text.
  campo.Tipo = maximo.typeId() == QMetaType::LongLong ? bd::TipoEntero : bd::TipoTexto;
  return CampoATexto(campo);
}

QString TextoFinFichero(qint16 direccion) {
  const QString extremo = Traduccion.SustMen(0, direccion == 0 ? 16 : 17);
  return Traduccion.SustMen(0, 18) + QLatin1Char(' ') + QLatin1Char(' ') + extremo +
         QLatin1Char(' ') + QLatin1Char(' ') + Traduccion.SustMen(0, 19);
}

// Searches from the key's value and not from a position in a list, so it still finds a neighbour
// when the starting record has been deleted meanwhile. False covers the end of the table, a failed
// query and a record that could not be shown.
bool NavegarRegistro(const QString& valor, const QString& CampoClave, const QString& NombreTabla,
                     qint16 tipo, qint16 direccion, PantallaMantenimiento* pantalla) {
  if (!NombresValidos({NombreTabla, CampoClave})) return false;
  auto fin = [direccion] {
    Mensaje(TextoFinFichero(direccion), QMessageBox::Critical, Traduccion.SustMen(0, 3));
    return false;
  };
  bool ok = false;
  const QVariant clave = ValorClave(valor, tipo, &ok);
  // A key that cannot be read has no neighbours, so it is answered like the end of the table.
  if (!ok) return fin();
  // With keys 3, 7 and 9 and the screen at 7, previous asks for keys below 7 in descending order
  // and its first row is 3; next asks for those above 7 ascending and gets 9. The order matters:
  // ascending would make previous jump to the table's first record.
  const bool anterior = direccion == 0;
  const QString sql = QStringLiteral("select ") + CampoClave + QStringLiteral(" from ") +
                      NombreTabla + QStringLiteral(" where ") + CampoClave +
                      (anterior ? QStringLiteral(" < ?") : QStringLiteral(" > ?")) +
                      QStringLiteral(" order by ") + CampoClave +
                      (anterior ? QStringLiteral(" desc") : QStringLiteral(" asc"));
  bd::Consulta c = Conexion.Seleccionar(sql, {clave});
  if (!c.Valida()) {
    MostrarErrores();
    Conexion.LimpiarErrores();
    return false;
  }
  if (c.Fin()) return fin();
  // The key is taken out as text before the query closes, and the query closes before the screen
  // starts its own reading.
  const QString vecino = CampoATexto(c.Campo(0));
  c.Cerrar();
  return pantalla && pantalla->MostrarRegistro(vecino);
}

// Acts only on a change in progress; a screen that is browsing or adding is left as it is.
void CancelarAlCerrar(PantallaMantenimiento* pantalla) {
  if (!pantalla || pantalla->TagModificar() != 1) return;
  pantalla->hide();
  // The program is ending and the archive is already closed: the change is lost all the same,
  // and there is no stored record left to bring back.
  if (!Conexion.Abierta()) return;
  // Lets the pending hide take effect before the cancel goes on to work with the stored record.
  QCoreApplication::processEvents();
  pantalla->RutinaEscape();
}

// The answer means "this code is acceptable": when adding (Alta 1) it must be unused, otherwise it
// must exist. With code 5 stored, 5 gives false when adding and true when not. Empty or unreadable
// codes and failed queries give false in both cases, so false alone does not prove that a code is
// taken.
bool ExisteCodigo(const QString& NombreTabla, const QString& CampoClave, qint16 Alta,
                  const QString& IdCodigo, qint16 TipoCampo) {
  if (IdCodigo.isEmpty()) return false;
  if (!NombresValidos({NombreTabla, CampoClave})) return false;
  bool ok = false;
  const QVariant clave =
      ValorClave(IdCodigo, TipoCampo == CampoTexto ? CampoTexto : CampoNumero, &ok);
  // Any kind other than text was read as a number above.
  if (!ok) return false;
  bd::Consulta c = Conexion.Seleccionar(
      QStringLiteral("select ") + CampoClave + QStringLiteral(" from ") + NombreTabla +
          QStringLiteral(" where ") + CampoClave + QStringLiteral(" = ?"),
      {clave});
  if (!c.Valida()) {
    MostrarErrores();
    Conexion.LimpiarErrores();
    return false;
  }
  const bool existe = !c.Fin();
  return Alta == 1 ? !existe : existe;
}

QString FormatearCampo(const QString& texto, const QString& formato) {
  if (formato == QLatin1String("0")) {
    if (!EsNumero(texto)) return texto;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return QString::number(qlonglong(std::llround(ValorNumero(texto))));
  }
  if (formato == QLatin1String(">")) return texto.toUpper();
  if (formato.contains(QLatin1String("yy"), Qt::CaseInsensitive)) {
    const QDate f = QDate::fromString(texto, QStringLiteral("dd/MM/yyyy"));
    if (!f.isValid()) return texto;
    QString qt = formato;
    // Qt reads lower-case mm as minutes, so the month must be MM: with dd/mm/yy, 05/03/2024
    // becomes 05/03/24.
    qt.replace(QLatin1String("mm"), QLatin1String("MM"));
    return f.toString(qt);
  }
  return texto;
}

// Returns the number drawn, or -1 when there is none. Failures are reported here except a busy
// counter, which shows nothing and is told apart only through ocupado, leaving the message to the
// caller.
qint32 SiguienteContador(const QString& NomTabla, bool* ocupado) {
  if (ocupado) *ocupado = false;
  ResultadoContador r = TomarContador(NomTabla);
  // The first number is asked for between two calls, and only when the counter has none; the
  // second call's result then goes through the same switch.
  if (r.Estado == EstadoContador::SinPrimerNumero)
    r = TomarContador(NomTabla, PreguntarPrimerNumero(NomTabla));
  switch (r.Estado) {
    case EstadoContador::Hecho:
      return r.Numero;
    case EstadoContador::Ocupado:
      if (ocupado) *ocupado = true;
      return -1;
    case EstadoContador::Agotado:
      MostrarErrores();
      // This case clears the execution error, whereas the general failure below clears the
      // connection's list.
      LimpiarErrorEjecucion();
      return -1;
    case EstadoContador::SinPrimerNumero:  // not once a first number is given
    case EstadoContador::Fallido:
      break;
  }
  MostrarErrores();
  Conexion.LimpiarErrores();
  return -1;
}

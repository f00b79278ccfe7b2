#include "maintenance/GrabacionRegistro.h"

#include "base/Errores.h"
#include "base/Estado.h"
#include "data/ClaseCampo.h"
#include "data/Contadores.h"
#include "data/Conversiones.h"
#include "maintenance/RutinasMantenimiento.h"
#include "search/CondicionesBusqueda.h"

namespace {

// What the save needs to know of a field of the table to turn its text into a value.
struct Metadato {
  QString Nombre;
  int Tipo;
  int Tamano;
};

}  // namespace

GrabacionRegistro::GrabacionRegistro(DatosGrabacion datos) : m_datos(std::move(datos)) {}

ResultadoGrabacion GrabacionRegistro::Fallo(EstadoGrabacion estado) {
  // The failed statement's errors stay in the list for the report.
  Conexion.Deshacer();
  return {estado, {}};
}

ResultadoGrabacion GrabacionRegistro::FalloEscritura() {
  // A new record's key that another save is inserting at this moment waits on that save's row
  // as well.
  if (!Conexion.HayConflictoBloqueo()) return Fallo(EstadoGrabacion::Fallida);
  const ResultadoGrabacion r = Fallo(EstadoGrabacion::RegistroOcupado);
  Conexion.LimpiarErrores();
  return r;
}

ResultadoGrabacion GrabacionRegistro::Grabar() {
  const QString& tabla = m_datos.Tabla;
  const QString& clave = m_datos.CampoClave;
  const int tipoOper = m_datos.TipoOper;
  QStringList textos = m_datos.Textos;
  const int n = int(m_datos.Campos.size());
  while (textos.size() < n) textos.append(QString());

  QStringList malos;
  for (const QString& nombre : QStringList{tabla, clave} + m_datos.Campos)
    if (!EsNombreSql(nombre)) malos.append(nombre);
  if (!malos.isEmpty()) {
    PonerErrorEjecucion(ErrorArgumentoInvalido,
                        TextoIdioma(QStringLiteral("Nom de taula o de camp no vàlid: %1"),
                                    QStringLiteral("Nombre de tabla o de campo no válido: %1"))
                            .arg(malos.join(QStringLiteral(", "))));
    return Fallo(EstadoGrabacion::Fallida);
  }

  QString textoClave = m_datos.TextoClave;
  if (tipoOper == 0 && textoClave.isEmpty()) {
    qint32 numero = -1;
    if (m_contador) {
      bool ocupado = false;
      numero = m_contador(tabla, &ocupado);
      if (numero < 0 && ocupado) return Fallo(EstadoGrabacion::ContadorOcupado);
      if (numero < 0) return Fallo(EstadoGrabacion::ContadorFallido);
    } else {
      // Nobody to ask: a table without a counter starts at 1, the number the question offers.
      const ResultadoContador r = TomarContador(tabla, 1);
      if (r.Estado == EstadoContador::Ocupado) return Fallo(EstadoGrabacion::ContadorOcupado);
      if (r.Estado != EstadoContador::Hecho) return Fallo(EstadoGrabacion::Fallida);
      numero = r.Numero;
    }
    textoClave = QString::number(numero);
    // The key field's text is the number now, as the screen shows it.
    for (int i = 0; i < n; ++i) {
      if (m_datos.Campos.at(i).compare(clave, Qt::CaseInsensitive) == 0) {
        textos[i] = textoClave;
        break;
      }
    }
    if (m_avisoClave) m_avisoClave(textoClave);
  }
  bool claveValida = false;
  const QVariant valorClave = ValorClave(textoClave, m_datos.TipoClave, &claveValida);
  if (!claveValida) {
    PonerErrorEjecucion(ErrorArgumentoInvalido,
                        TextoIdioma(QStringLiteral("El codi «%1» no és vàlid"),
                                    QStringLiteral("El código «%1» no es válido"))
                            .arg(textoClave));
    return Fallo(EstadoGrabacion::Fallida);
  }

  const bool iniciada = m_inicio ? m_inicio() : Conexion.IniciarTransaccion();
  if (!iniciada) {
    return Fallo(Conexion.Errores().isEmpty() ? EstadoGrabacion::InicioRechazado
                                              : EstadoGrabacion::Fallida);
  }
  // Where the engine locks rows, the record's key is locked first (a new record has no row to
  // lock yet), then its row is read for update.
  if (valorClave.typeId() != QMetaType::QString && valorClave.typeId() != QMetaType::QDate &&
      !Conexion.BloquearClave(tabla, valorClave.toLongLong()))
    return FalloEscritura();
  bd::Consulta actual =
      Conexion.Seleccionar(QStringLiteral("select * from ") + tabla + QStringLiteral(" where ") +
                               clave + QStringLiteral(" = ? for update"),
                           {valorClave});
  if (!actual.Valida()) return FalloEscritura();
  const bool existe = !actual.Fin();
  QList<Metadato> metadatos;
  QVariantList guardada;
  for (int i = 0; i < actual.NumCampos(); ++i) {
    metadatos.append({actual.Nombre(i), actual.Tipo(i), actual.TamanoDefinido(i)});
    if (existe) guardada.append(actual.Valor(i));
  }
  actual.Cerrar();
  if (tipoOper == 1 && !existe) return Fallo(EstadoGrabacion::RegistroBorrado);
  // Checked under the save's lock, so nobody can change the row between this and the update.
  if (tipoOper == 1 && guardada != m_datos.FilaMostrada)
    return Fallo(EstadoGrabacion::RegistroCambiado);
  auto metadato = [&metadatos](const QString& nombre) -> const Metadato* {
    for (const Metadato& m : metadatos)
      if (m.Nombre.compare(nombre, Qt::CaseInsensitive) == 0) return &m;
    return nullptr;
  };

  QVariantMap valores;
  for (int i = 0; i < n; ++i) {
    const QString& campo = m_datos.Campos.at(i);
    const Metadato* m = metadato(campo);
    if (!m) {
      PonerErrorEjecucion(ErrorArgumentoInvalido,
                          TextoIdioma(QStringLiteral("La taula %1 no té el camp %2"),
                                      QStringLiteral("La tabla %1 no tiene el campo %2"))
                              .arg(tabla, campo));
      return Fallo(EstadoGrabacion::Fallida);
    }
    bool convertido = false;
    // Recorded, not shown: the lock is still held here.
    const QVariant v = TextoACampo(textos.at(i), m->Tipo, m->Tamano, &convertido);
    if (!convertido) return Fallo(EstadoGrabacion::Fallida);
    valores.insert(campo.toLower(), v);
  }
  valores.insert(clave.toLower(), valorClave);
  if (tipoOper == 0 && metadato(QStringLiteral("Usuario")))
    valores.insert(QStringLiteral("usuario"), qlonglong(0));
  if (metadato(QStringLiteral("Fecha"))) valores.insert(QStringLiteral("fecha"), FechaHoy());
  if (m_complemento && !m_complemento(valores)) return Fallo(EstadoGrabacion::Fallida);

  QStringList columnas;
  QVariantList parametros;
  for (auto it = valores.cbegin(); it != valores.cend(); ++it) {
    if (!EsNombreSql(it.key())) continue;
    if (tipoOper == 1 && it.key().compare(clave, Qt::CaseInsensitive) == 0) continue;
    columnas.append(it.key());
    parametros.append(it.value());
  }
  QString sql;
  if (tipoOper == 0) {
    sql = QStringLiteral("insert into ") + tabla + QStringLiteral(" (") +
          columnas.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
          QStringList(columnas.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
          QStringLiteral(")");
  } else {
    sql = QStringLiteral("update ") + tabla + QStringLiteral(" set ") +
          columnas.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ? where ") + clave +
          QStringLiteral(" = ?");
    parametros.append(valorClave);
  }
  if (!Conexion.Ejecutar(sql, parametros)) return FalloEscritura();
  // A commit that fails has undone the transaction itself, its errors kept.
  if (!Conexion.Confirmar()) return Fallo(EstadoGrabacion::Fallida);
  bd::Campo campoClave;
  campoClave.Valor = valorClave;
  campoClave.Tipo = m_datos.TipoClave == CampoFecha   ? bd::TipoFecha
                    : m_datos.TipoClave == CampoTexto ? bd::TipoTexto
                                                      : bd::TipoEntero;
  return {EstadoGrabacion::Grabado, CampoATexto(campoClave)};
}

#include "recognition/RecuentoPendientes.h"

#include <QTimer>

#include "data/TextosDocumentos.h"
#include "platform/db/Conexion.h"
#include "recognition/TrabajoReconocimiento.h"

namespace {

// The results of a busy recognition come several a second: one count for all of them.
constexpr int EsperaResultadosMs = 400;

}  // namespace

RecuentoPendientes::RecuentoPendientes(bd::Conexion& conexion, QObject* parent)
    : QObject(parent), m_conexion(conexion), m_periodico(new QTimer(this)),
      m_pronto(new QTimer(this)) {
  m_pronto->setSingleShot(true);
  m_pronto->setInterval(EsperaResultadosMs);
  connect(m_pronto, &QTimer::timeout, this, [this] { Revisar(true); });
  connect(m_periodico, &QTimer::timeout, this, [this] { Revisar(); });
}

void RecuentoPendientes::Iniciar(int intervaloMs) {
  m_periodico->start(intervaloMs);
  Revisar(true);
}

void RecuentoPendientes::Enganchar() {
  // The recognition may start after this object, or again after a stop.
  TrabajoReconocimiento* actual = TrabajoReconocimiento::Actual();
  if (actual == m_trabajo) return;
  if (m_trabajo) disconnect(m_trabajo, nullptr, this, nullptr);
  m_trabajo = actual;
  if (actual)
    connect(actual, &TrabajoReconocimiento::DocumentoHecho, this, [this] {
      if (!m_pronto->isActive()) m_pronto->start();
    });
}

void RecuentoPendientes::Revisar(bool forzar) {
  Enganchar();
  if (m_trabajo && m_trabajo->EnPausa()) return;
  qint64 numero = -1;
  if (m_conexion.Abierta() && !m_conexion.EnTransaccion()) {
    // Whatever the window's last operation left for its error box stays for it.
    const QList<bd::ErrorMotor> errores = m_conexion.Errores();
    const qint64 version = m_conexion.VersionDatos();
    if (!forzar && version >= 0 && version == m_version && !m_conexion.EsServidor()) {
      numero = m_numero;
    } else {
      // An archive without the text's tables has no queue: not known, -1.
      numero = DocumentosEnCola(m_conexion);
      m_version = version;
    }
    m_conexion.LimpiarErrores();
    for (const bd::ErrorMotor& e : errores) m_conexion.AnadirError(e.Numero, e.Descripcion);
  }
  if (numero == m_numero) return;
  m_numero = numero;
  emit Cambiado(numero);
}

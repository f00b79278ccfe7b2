#include "app/Ayuda.h"

#include <QVariant>
#include <QWidget>

#include "app/ModuloMain.h"

namespace {
QString ficheroAyuda;
constexpr char kPropiedadContexto[] = "contextoAyuda";
}  // namespace

QString TituloConAyuda(const QString& Texto) {
  return Texto + QStringLiteral(" ( F1 - ") + Traduccion.SustMen(0, 14) + QStringLiteral(" ) ");
}

void PonerContextoAyuda(QWidget* ventana, int contexto) {
  if (ventana) ventana->setProperty(kPropiedadContexto, contexto);
}

int ContextoAyudaDe(const QWidget* ventana) {
  if (!ventana) return 0;
  const QVariant v = ventana->property(kPropiedadContexto);
  return v.isValid() ? v.toInt() : 0;
}

void PonerFicheroAyuda(const QString& fichero) { ficheroAyuda = fichero; }
QString FicheroAyuda() { return ficheroAyuda; }

void LlamarAyuda(QWidget*, const QString&, qint16, qint32) {}

void InstalarTeclaAyuda() {}

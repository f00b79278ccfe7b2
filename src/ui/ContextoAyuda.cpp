/*
 * Stores each window's help context as a dynamic property on the widget itself, so it disappears
 * with the window.
 */
#include "ui/ContextoAyuda.h"

#include <QVariant>
#include <QWidget>

#include "base/Estado.h"

namespace {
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
  // An explicit 0 and a missing property both give 0; TieneContextoAyuda tells them apart.
  return v.isValid() ? v.toInt() : 0;
}

bool TieneContextoAyuda(const QWidget* ventana) {
  return ventana && ventana->property(kPropiedadContexto).isValid();
}

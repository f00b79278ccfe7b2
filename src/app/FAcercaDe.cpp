#include "app/FAcercaDe.h"

FAcercaDe::FAcercaDe(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FAcercaDe"));
}

#pragma once
// The about box: the program's name, its picture and its version.

#include <QWidget>

class FAcercaDe : public QWidget {
  Q_OBJECT
 public:
  explicit FAcercaDe(QWidget* parent = nullptr);
};

#pragma once
// Answers the modal windows of an acquisition or an export as they appear. They are seen when
// they are shown rather than looked for now and then: the progress dialog of a fast scan, or of
// a PDF that fails at once, is gone before a poll would see it. Message boxes get OK (or the
// button the test names); the
// options, the scan's progress dialog and any other dialog (a file chooser, the PDF's busy
// window) get the test's actions (a progress dialog is otherwise left to run).

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "support/Entorno.h"

class VigiaModales : public QObject {
 public:
  std::function<void(QWidget*)> AlOpciones;
  std::function<void(QWidget*)> AlEscaneo;
  std::function<void(QWidget*)> AlDialogo;
  QMessageBox::StandardButton RespuestaCaja = QMessageBox::Ok;  // the button message boxes get
  QList<CajaVista> Vistas;

  VigiaModales() { qApp->installEventFilter(this); }
  ~VigiaModales() override { qApp->removeEventFilter(this); }

  bool VistoEscaneo() const {
    for (const auto& v : Vistas)
      if (v.Clase == QLatin1String("DialogoEscaneo")) return true;
    return false;
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Show || !o->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(o);
    if (!w->isWindow() || w->windowModality() == Qt::NonModal) return false;
    CajaVista vista;
    vista.Titulo = w->windowTitle();
    vista.Clase = QString::fromLatin1(w->metaObject()->className());
    if (auto* caja = qobject_cast<QMessageBox*>(w)) {
      vista.Texto = caja->text();
      vista.Icono = caja->icon();
    }
    Vistas.append(vista);
    QPointer<QWidget> ventana(w);
    QTimer::singleShot(0, this, [this, ventana] {
      if (!ventana) return;
      if (auto* caja = qobject_cast<QMessageBox*>(ventana.data())) {
        if (QAbstractButton* b = caja->button(RespuestaCaja)) b->click();
        else caja->close();
      } else if (ventana->objectName() == QLatin1String("FOpciones")) {
        if (AlOpciones) AlOpciones(ventana);
      } else if (ventana->objectName() == QLatin1String("DEscaneo")) {
        if (AlEscaneo) AlEscaneo(ventana);
      } else if (AlDialogo) {
        AlDialogo(ventana);
      }
    });
    return false;
  }
};

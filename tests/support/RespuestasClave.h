#pragma once
// The key boxes of the start answered the way a user does, for RespuestasModales: the archive's
// key typed into FClaveArchivo, or a new archive's key chosen or generated in FClaveNueva. The
// button is clicked once the answer has returned, so that a message box the click brings up is
// the next modal box, answered by the next answer.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "support/Entorno.h"

// What the start's key box showed when it was answered.
struct CajaClave {
  QString Aviso;          // the note above the field; empty when none showed
  bool Recordar = false;  // "remember" could be ticked
  QString Generada;       // FClaveNueva: the key it generated
  QString Bits;           // FClaveNueva: what it said of a generated key's strength
};

inline void PulsarLuego(QWidget* caja, const char* boton) {
  if (auto* b = caja->findChild<QPushButton*>(QLatin1String(boton)))
    QMetaObject::invokeMethod(b, &QPushButton::click, Qt::QueuedConnection);
}

// Types `frase` into FClaveArchivo and accepts it; an empty `frase` cancels the box.
inline RespuestasModales::Accion EscribirClave(const QString& frase, CajaClave* vista = nullptr) {
  return [=](QWidget* w) {
    if (vista) {
      auto* aviso = w->findChild<QLabel*>(QStringLiteral("LAviso"));
      vista->Aviso = aviso && aviso->isVisibleTo(w) ? aviso->text() : QString();
      auto* recordar = w->findChild<QCheckBox*>(QStringLiteral("ChRecordar"));
      vista->Recordar = recordar && recordar->isEnabled() && recordar->isChecked();
    }
    if (frase.isEmpty()) {
      PulsarLuego(w, "BCancelar");
      return;
    }
    if (auto* campo = w->findChild<QLineEdit*>(QStringLiteral("TClave"))) campo->setText(frase);
    PulsarLuego(w, "BAceptar");
  };
}

// Answers FClaveNueva: option "OElegida" with the passphrase and its repetition, or
// "OPalabras" / "OGrupos" to take the generated key; an empty option cancels the box.
inline RespuestasModales::Accion ElegirClave(const QString& opcion, const QString& frase = {},
                                            const QString& repetida = {},
                                            CajaClave* vista = nullptr) {
  return [=](QWidget* w) {
    if (opcion.isEmpty()) {
      PulsarLuego(w, "BCancelar");
      return;
    }
    if (auto* o = w->findChild<QRadioButton*>(opcion)) o->click();
    if (auto* campo = w->findChild<QLineEdit*>(QStringLiteral("TFrase"))) campo->setText(frase);
    if (auto* campo = w->findChild<QLineEdit*>(QStringLiteral("TRepetir")))
      campo->setText(repetida);
    if (vista) {
      // Read off the box as the user does, once it shows the key.
      if (auto* mostrar = w->findChild<QCheckBox*>(QStringLiteral("ChMostrar")))
        mostrar->setChecked(true);
      if (auto* g = w->findChild<QLabel*>(QStringLiteral("NGenerada"))) vista->Generada = g->text();
      if (auto* b = w->findChild<QLabel*>(QStringLiteral("NBits"))) vista->Bits = b->text();
      auto* recordar = w->findChild<QCheckBox*>(QStringLiteral("ChRecordar"));
      vista->Recordar = recordar && recordar->isEnabled() && recordar->isChecked();
    }
    PulsarLuego(w, "BAceptar");
  };
}

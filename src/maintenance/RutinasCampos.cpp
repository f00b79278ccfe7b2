/*
 * Gives a line edit its entry behaviour through an event filter, and fills, selects and reads
 * combo boxes by a number attached to each item. A key press goes from the filter to FiltrarTecla
 * and is then dropped, left to the field or inserted in changed form. The combo routines share one
 * convention: LlenarCombo stores the numbers that SeleccionarCombo searches and DatoCombo returns.
 */
#include "maintenance/RutinasCampos.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

CampoEntrada::CampoEntrada(QLineEdit* campo, qint16 modo)
    : QObject(campo), m_campo(campo), m_modo(modo) {}

// The filter is a child of the field and is deleted with it, so the caller may ignore the returned
// pointer or keep it to change the mode while the field lives.
CampoEntrada* CampoEntrada::Instalar(QLineEdit* campo, qint16 modo, std::function<void()> alEnter,
                                     std::function<void()> alSalir) {
  auto* c = new CampoEntrada(campo, modo);
  c->m_alEnter = std::move(alEnter);
  c->m_alSalir = std::move(alSalir);
  campo->installEventFilter(c);
  return c;
}

bool CampoEntrada::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto != m_campo) return false;
  switch (evento->type()) {
    case QEvent::FocusIn:
      // After the toolkit has placed the cursor, or the click would undo the selection.
      QTimer::singleShot(0, m_campo, [c = m_campo] { SeleccionarTexto(c); });
      return false;
    case QEvent::FocusOut:
      if (m_alSalir) m_alSalir();
      return false;
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(evento);
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        // Enter is consumed even without a callback, so the line edit never sees it and emits no
        // returnPressed.
        if (m_alEnter) m_alEnter();
        return true;
      }
      const QString texto = k->text();
      if (texto.size() != 1 || k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;  // navigation, editing shortcuts and dead keys are not typed characters
      qint16 codigo = qint16(texto.at(0).unicode());
      if (k->key() == Qt::Key_Backspace) codigo = 8;
      const qint16 original = codigo;
      FiltrarTecla(codigo, m_modo);
      if (codigo == 0) return true;
      // An unchanged key is left to the line edit; a changed one is inserted here, replacing any
      // selection, and the original is swallowed.
      if (codigo == original) return false;
      if (codigo == 8) return false;
      m_campo->insert(QString(QChar(char16_t(codigo))));
      return true;
    }
    default:
      return false;
  }
}

void SeleccionarTexto(QLineEdit* campo) {
  if (!campo) return;
  campo->setSelection(0, int(campo->text().size()));
}

qint16 FiltrarTecla(qint16& KeyAscii, qint16 Modo) {
  // Placeholder until the full key filter lands: free text only.
  if (Modo >= 0 && Modo <= 7 && KeyAscii == 13) KeyAscii = 0;
  return KeyAscii;
}

void LlenarCombo(QComboBox* combo, const QVariantList& textos, const QVariantList& datos) {
  if (!combo || textos.isEmpty() || datos.isEmpty()) return;
  bool okTextos = false, okDatos = false;
  const int n = textos.at(0).toString().toInt(&okTextos);
  datos.at(0).toString().toInt(&okDatos);
  if (!okTextos || !okDatos) return;
  combo->clear();
  // Texts {2, A, B} with data {2, 10} give A the datum 10 and B the datum 0: the texts' count
  // alone sets the length.
  for (int i = 1; i <= n && i < textos.size(); ++i) {
    combo->addItem(textos.at(i).toString());
    combo->setItemData(i - 1, i < datos.size() ? datos.at(i).toInt() : 0);
  }
}

void SeleccionarCombo(QComboBox* combo, qint16 valor) {
  if (!combo) return;
  for (int i = 0; i < combo->count(); ++i) {
    if (combo->itemData(i).toInt() == valor) {
      combo->setCurrentIndex(i);
      return;
    }
  }
  combo->setCurrentIndex(-1);
}

QString DatoCombo(const QComboBox* combo) {
  // An item whose datum is 0 gives the same answer as no selection.
  if (!combo || combo->currentIndex() < 0) return QStringLiteral("0");
  return QString::number(combo->itemData(combo->currentIndex()).toInt());
}

QString TextoCombo(const QComboBox* combo) {
  if (!combo || combo->currentIndex() < 0) return {};
  return combo->itemText(combo->currentIndex());
}

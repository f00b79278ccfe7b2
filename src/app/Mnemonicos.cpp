#include "app/Mnemonicos.h"

#include <QAbstractButton>
#include <QAction>
#include <QBoxLayout>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>

namespace {

bool EsLetraMnemonico(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool EmpiezaPalabra(const QString& texto, qsizetype i) {
  return i == 0 || !texto.at(i - 1).isLetterOrNumber();
}

void PonerMnemonicosMenu(const QList<QAction*>& entradas) {
  QString usadas;
  for (QAction* a : entradas) {
    if (a->isSeparator() || a->text().isEmpty()) continue;
    a->setText(ConMnemonico(a->text(), usadas));
    if (QMenu* submenu = a->menu()) PonerMnemonicosMenu(submenu->actions());
  }
}

// The letter a caption's marker stands before, in small letters; none when it has no marker.
QChar LetraMarcada(const QString& texto) {
  for (qsizetype i = 0; i + 1 < texto.size(); ++i) {
    if (texto.at(i) != u'&') continue;
    if (texto.at(i + 1) != u'&') return texto.at(i + 1).toLower();
    ++i;
  }
  return {};
}

class VigiaMnemonicos : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() == QEvent::Show) {
      auto* dialogo = qobject_cast<QDialog*>(objeto);
      if (dialogo && dialogo->isWindow()) {
        PonerMnemonicosBotones(dialogo);
        AjustarAnchoAlTitulo(dialogo);
      }
    } else if (evento->type() == QEvent::WindowTitleChange) {
      // Some dialogs are given their title (and then fix their size) as they are shown, after
      // the Show above.
      auto* dialogo = qobject_cast<QDialog*>(objeto);
      if (dialogo && dialogo->isWindow() && dialogo->isVisible()) AjustarAnchoAlTitulo(dialogo);
    }
    return QObject::eventFilter(objeto, evento);
  }
};

}  // namespace

void PonerMnemonicosBotones(QWidget* ventana) {
  if (!ventana) return;
  QList<QAbstractButton*> botones;
  for (QAbstractButton* b : ventana->findChildren<QAbstractButton*>())
    if (b->window() == ventana && (qobject_cast<QPushButton*>(b) || qobject_cast<QCheckBox*>(b) ||
                                   qobject_cast<QRadioButton*>(b)))
      botones.append(b);
  // The row of buttons that ends a dialog (Acceptar, Cancel.lar) is used most: it chooses
  // first, from the bottom up and left to right.
  std::stable_sort(botones.begin(), botones.end(), [ventana](QAbstractButton* a, QAbstractButton* b) {
    // By their middles: a check box and a button of one row differ in height, not in line.
    const QPoint pa = a->mapTo(ventana, a->rect().center());
    const QPoint pb = b->mapTo(ventana, b->rect().center());
    return pa.y() != pb.y() ? pa.y() > pb.y() : pa.x() < pb.x();
  });
  QString usadas;
  for (QLabel* l : ventana->findChildren<QLabel*>())
    if (l->window() == ventana && l->buddy())
      if (const QChar c = LetraMarcada(l->text()); !c.isNull()) usadas += c;
  for (QAbstractButton* b : botones)
    if (const QChar c = LetraMarcada(b->text()); !c.isNull()) usadas += c;
  for (QAbstractButton* b : botones) {
    // A caption with an '&' of its own (marked or meant as one) is the toolkit's or as meant.
    if (b->text().isEmpty() || b->text().contains(u'&')) continue;
    b->setText(ConMnemonico(b->text(), usadas));
  }
}

void AjustarAnchoAlTitulo(QWidget* dialogo) {
  if (!dialogo || dialogo->windowTitle().isEmpty()) return;
  // The window manager draws the title in a bold face of about the program's size, beside an
  // icon and three buttons: room for those is what the toolkit's own allowance (50 pixels, for
  // its drawn title bars) lacks.
  QFont letra = QApplication::font();
  letra.setBold(true);
  constexpr int MargenBarra = 150;
  int ancho = QFontMetrics(letra).horizontalAdvance(dialogo->windowTitle()) + MargenBarra;
  if (const QScreen* pantalla = dialogo->screen())
    ancho = qMin(ancho, pantalla->availableGeometry().width());
  // A box, or a dialog whose layout fixes its size, takes its width from its layout: a spacer
  // as wide as the title needs sets it. Shown again, it keeps the spacer, whose width is set anew.
  // Only a column or a grid: in a row the spacer would add to the items beside it, and some
  // layouts take widgets alone.
  auto* columna = qobject_cast<QBoxLayout*>(dialogo->layout());
  if (columna && columna->direction() != QBoxLayout::TopToBottom &&
      columna->direction() != QBoxLayout::BottomToTop)
    columna = nullptr;
  auto* rejilla = qobject_cast<QGridLayout*>(dialogo->layout());
  if (QLayout* capa = columna ? static_cast<QLayout*>(columna) : rejilla) {
    const QMargins margenes = capa->contentsMargins();
    const int dentro = ancho - margenes.left() - margenes.right();
    auto* hueco = static_cast<QSpacerItem*>(dialogo->property("karvolenta_hueco_titulo").value<void*>());
    if (!hueco) {
      hueco = new QSpacerItem(dentro, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
      if (rejilla)
        rejilla->addItem(hueco, rejilla->rowCount(), 0, 1, qMax(1, rejilla->columnCount()));
      else
        columna->addItem(hueco);
      dialogo->setProperty("karvolenta_hueco_titulo", QVariant::fromValue(static_cast<void*>(hueco)));
    } else {
      hueco->changeSize(dentro, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
      capa->invalidate();
    }
  }
  if (qobject_cast<QMessageBox*>(dialogo)) return;
  // A dialog given a fixed size of its own keeps it fixed, at the title's width.
  if (dialogo->minimumWidth() == dialogo->maximumWidth()) {
    if (dialogo->maximumWidth() < ancho) dialogo->setFixedWidth(ancho);
  } else if (dialogo->width() < ancho && dialogo->maximumWidth() >= ancho) {
    dialogo->resize(ancho, dialogo->height());
  }
}

void InstalarMnemonicosDialogos() {
  static VigiaMnemonicos* vigia = nullptr;
  if (vigia || !qApp) return;
  vigia = new VigiaMnemonicos(qApp);
  qApp->installEventFilter(vigia);
}

QString ConMnemonico(const QString& titulo, QString& usadas) {
  auto libre = [&](qsizetype i) {
    const QChar c = titulo.at(i);
    return EsLetraMnemonico(c) && !usadas.contains(c.toLower());
  };
  // -1 stands for no letter yet, and finding one ends both loops. With "d" taken, "Documents" has
  // no free word start, so the second pass gives "D&ocuments".
  qsizetype elegida = -1;
  for (qsizetype i = 0; i < titulo.size() && elegida < 0; ++i)
    if (EmpiezaPalabra(titulo, i) && libre(i)) elegida = i;
  for (qsizetype i = 0; i < titulo.size() && elegida < 0; ++i)
    if (libre(i)) elegida = i;

  QString resultado;
  resultado.reserve(titulo.size() + 2);
  for (qsizetype i = 0; i < titulo.size(); ++i) {
    if (i == elegida) resultado += u'&';
    resultado += titulo.at(i);
    // Only letters are chosen, so the marker and a doubled '&' never fall on one character.
    if (titulo.at(i) == u'&') resultado += u'&';
  }
  if (elegida >= 0) usadas += titulo.at(elegida).toLower();
  return resultado;
}

QString SinMnemonico(const QString& titulo) {
  QString resultado;
  resultado.reserve(titulo.size());
  // A lone '&' at the end marks nothing and is dropped.
  for (qsizetype i = 0; i < titulo.size(); ++i) {
    // The marker goes and the character it marks stays: "&&" marks an '&'.
    if (titulo.at(i) == u'&' && ++i == titulo.size()) break;
    resultado += titulo.at(i);
  }
  return resultado;
}

void PonerMnemonicos(QMenuBar* barra) {
  if (barra) PonerMnemonicosMenu(barra->actions());
}

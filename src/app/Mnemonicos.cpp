/*
 * Captions are marked one menu at a time, submenus by recursion, each menu with its own string of
 * taken letters. A caption's letter is sought first at word starts, then anywhere, and the text is
 * rebuilt around it.
 */
#include "app/Mnemonicos.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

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

}  // namespace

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

#pragma once
// Keyboard access to the menus: each caption of a menu gets a mnemonic letter (Alt+letter on
// the menu bar, the letter alone inside an open menu), chosen when the captions are applied, so
// that the catalogue's texts stay as they are.

#include <QString>

class QMenuBar;
class QWidget;

// The caption with the mnemonic marker '&' before the letter chosen for it: the first letter
// of a word that `usadas` does not hold yet, else any other letter it does not hold. Only the
// letters A to Z are chosen: an accented letter is typed through a dead key, which Alt cannot
// combine with. An '&' of the caption becomes "&&" so that it shows as itself. `usadas` holds
// the letters already taken in the menu, in small letters, and gains the one chosen. A caption
// without a free letter gets no marker.
QString ConMnemonico(const QString& titulo, QString& usadas);

// The caption as it shows: the marker taken out and "&&" back to "&".
QString SinMnemonico(const QString& titulo);

// Gives every entry of the menu bar and of each of its menus, submenus included, a mnemonic
// unique within its menu, in the entries' order. Separators and entries without a caption are
// left alone. The captions must not carry markers yet.
void PonerMnemonicos(QMenuBar* barra);

// Gives every button of the window (push buttons, check boxes, radio buttons) whose caption has
// no mnemonic yet one unique within the window, after the letters its other buttons and its
// labels' buddies already use. Buttons of windows inside it (another dialog) are left alone.
void PonerMnemonicosBotones(QWidget* ventana);

// Widens a dialog about to be shown so that the window manager's title bar has room for its
// whole title beside the bar's own buttons, never past the screen's width. A message box sizes
// itself as it is shown, so it is given the width through its layout.
void AjustarAnchoAlTitulo(QWidget* dialogo);

// Gives the buttons of every dialog of the program their mnemonics as it is shown
// (PonerMnemonicosBotones), so that Alt and a letter presses a dialog's button as it opens a
// menu, and widens it to its title (AjustarAnchoAlTitulo). One for the application, installed
// at the start.
void InstalarMnemonicosDialogos();

#pragma once
// Help: the bilingual help pages, opened at a screen's help context with F1, and the hint at
// the end of the titles of screens that have help.
//
// The pages are HTML compiled into the program as resources, one folder per language
// (":/help/ca/" Catalan, ":/help/es/" Spanish) with the same file names in both, so that a
// context names one page in either language.

#include <QList>
#include <QString>
#include <QStringList>

#include "ui/ContextoAyuda.h"

class QWidget;
class VentanaAyuda;

// Asks the help viewer for: command 0 the contents, 1 the page of context `datos` (the contents
// for a context without a page), 2 closing the help window; other commands do nothing.
// `fichero` names the help set of a language ("KarvolentaCat.hlp" or "KarvolentaCast.hlp",
// with or without its folder); an unknown name shows the catalogue's language. `form` is the
// window on whose behalf help is asked: the help window opens over it the first time.
void LlamarAyuda(QWidget* form, const QString& fichero, qint16 comando, qint32 datos);

// The application's help set, chosen at start-up.
void PonerFicheroAyuda(const QString& fichero);
QString FicheroAyuda();

// Installs F1 for the whole program, modal dialogs included: the page of the help context of
// the focus widget's nearest window that has one (the active child screen of the main window
// before the main window itself), else the contents. Installing twice installs once.
void InstalarTeclaAyuda();

// The context F1 would open now.
int ContextoAyudaActivo();

// Language of a help set by its file name: 0 Catalan, 1 Spanish, -1 not a help set.
qint16 IdiomaFicheroAyuda(const QString& fichero);

// Every help context, in the order of the contents page.
QList<int> ContextosAyuda();
// Every page's file name, in the order of the contents list (pages without a context of a
// screen, such as the function keys, included).
QStringList PaginasAyuda();
// The page of a context ("documentos.html"); the contents page for a context without one.
QString PaginaDeContexto(int contexto);
// The context a page belongs to; -1 for a page of no screen.
int ContextoDePagina(const QString& pagina);
// Resource path of a page in a language: ":/help/ca/documentos.html" (language 1:
// ":/help/es/..."; any other language counts as Catalan).
QString RutaPaginaAyuda(qint16 idioma, const QString& pagina);

// Registers the program's resources (help pages, stylesheet, the program's picture). Called
// by whatever needs them; registering twice registers once.
void IniciarRecursos();

// The program's help window, nullptr when none is open.
VentanaAyuda* VentanaAyudaAbierta();

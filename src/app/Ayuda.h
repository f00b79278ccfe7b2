#pragma once
// Help: the bilingual help pages, opened at a screen's help context with F1, and the hint at
// the end of the titles of screens that have help.

#include <QString>

class QWidget;

// Help contexts of the screens (the page each one opens with F1).
enum ContextoAyuda : int {
  AyudaContenido = 0,
  AyudaPrincipal = 100,
  AyudaCarpetaPrincipal = 140,
  AyudaCarpetaImagenes = 242,
  AyudaDocumentos = 101,
  AyudaConsultaDocumentos = 102,
  AyudaCategorias = 201,
  AyudaCompactar = 301,
  AyudaTraspaso = 303,
  AyudaOpciones = 304,
  AyudaSeleccionImpresora = 3,
  AyudaSeleccionDocumentos = 4,
  AyudaBuscar = 5,
  AyudaBuscarRegistro = 7,
};

// Texto + " ( F1 - " + the help word of the catalogue + " ) ".
QString TituloConAyuda(const QString& Texto);

// Gives a window a help context: F1 inside it opens that page.
void PonerContextoAyuda(QWidget* ventana, int contexto);
int ContextoAyudaDe(const QWidget* ventana);

// Asks the help viewer for: command 0 the contents, 1 the page of context `datos`, 2 closing
// the help window. `fichero` names the help set of a language ("KarvolentaCat.hlp" or
// "KarvolentaCast.hlp").
void LlamarAyuda(QWidget* form, const QString& fichero, qint16 comando, qint32 datos);

// The application's help set, chosen at start-up.
void PonerFicheroAyuda(const QString& fichero);
QString FicheroAyuda();

// Installs F1 for the whole program: the page of the active window's help context.
void InstalarTeclaAyuda();

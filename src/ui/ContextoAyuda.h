#pragma once
// The help contexts of the screens: the page F1 opens over each, and the hint at the end of
// the titles of screens that have help. The viewer itself belongs to the program's top.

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
  AyudaTrasladar = 305,
  AyudaReconocer = 307,
  AyudaComprobar = 308,
  AyudaExportar = 323,
  AyudaClaveInicio = 311,
  AyudaClaveNueva = 312,
  AyudaClaveArchivo = 317,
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
// The window's own context; 0 (the contents) when it has none.
int ContextoAyudaDe(const QWidget* ventana);
// Whether the window was given a context of its own (0 included).
bool TieneContextoAyuda(const QWidget* ventana);

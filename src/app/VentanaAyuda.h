#pragma once
// The help window: the pages of one language with their contents list, and back, forward and
// home buttons. One window serves the whole program (LlamarAyuda in app/Ayuda.h opens it).

#include <QString>
#include <QUrl>
#include <QWidget>

class QListWidget;
class QPushButton;
class QTextBrowser;

class VentanaAyuda : public QWidget {
  Q_OBJECT
 public:
  // A window in the language of the help set (0 Catalan, 1 Spanish), showing the contents.
  explicit VentanaAyuda(qint16 idioma, QWidget* parent = nullptr);

  qint16 Idioma() const { return m_idioma; }
  // Another language: captions, the contents list and the page shown change to it; the
  // history of the former language is dropped, since its pages are not this language's.
  void PonerIdioma(qint16 idioma);

  // Shows a page by its file name ("documentos.html"); the contents for an unknown name.
  void MostrarPagina(const QString& pagina);
  // File name of the page shown.
  QString PaginaActual() const;
  QUrl DireccionActual() const;

  // The title of a page as its <title> gives it; the file name when it has none.
  static QString TituloPagina(qint16 idioma, const QString& pagina);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void PonerTextos();
  void LlenarContenido();
  void MarcarEnContenido(const QUrl& direccion);
  void ElegirEnContenido();

  qint16 m_idioma;
  QTextBrowser* m_navegador;
  QListWidget* m_contenido;
  QPushButton* m_bAtras;
  QPushButton* m_bAdelante;
  QPushButton* m_bInicio;
};

#pragma once
// The document screen: the maintenance cycle on the table Documentos, one document at a time
// with its image. It is a child window of the main window that fills its client area; the
// Documents menu and the document query open it.
//
// Besides the fields, a document carries one image (EstadoImagen): 0 none, 1 the stored image
// of the record is shown (read from its volume into FicheroImgTemp), 3 a new image from a file
// or the scanner is shown and waits to be stored when the document is saved. The save stores
// the new image inside the save's write lock and writes the volume's name into BaseDocumento;
// an image that cannot be stored fails the save and leaves the screen adding or modifying with
// the image still shown.

#include <QHash>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>
#include <QRect>
#include <QSet>
#include <QString>

#include "data/TextosDocumentos.h"
#include "documents/ImportacionPaginas.h"
#include "documents/PrecargaImagenes.h"
#include "maintenance/PantallaMantenimiento.h"


class Adquisicion;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QToolButton;
class VisorDocumento;

class MDocumentos : public PantallaMantenimiento {
  Q_OBJECT
 public:
  // The states of the image (EstadoImagen).
  enum : qint16 { SinImagen = 0, ImagenGuardada = 1, ImagenNueva = 3 };

  // IdRegInicial: the code of the document to show on opening (the document query's choice);
  // empty or "0" opens on the document with the highest code.
  explicit MDocumentos(const QString& IdRegInicial = QString(), QWidget* parent = nullptr);
  ~MDocumentos() override;

  // Opens the screen as the child window of the main window, filling its client area, on the
  // document IdRegInicial (or the highest code). SinEvDeactivate: the screen stays open when
  // another child window becomes active (the document query that opened it). A document screen
  // already open is closed first. nullptr without a main window.
  static MDocumentos* Abrir(const QString& IdRegInicial = QString(), bool SinEvDeactivate = false);
  // The document query's double click: the screen on that document, the query staying open.
  static MDocumentos* AbrirDesdeConsulta(const QString& codigo,
                                         const QList<TerminoBusqueda>& terminos = {});
  // The words of a text search: while set, the words of each document shown that match them
  // are marked on its page.
  void ResaltarTexto(const QList<TerminoBusqueda>& terminos);
  // The open document screen, or nullptr.
  static MDocumentos* Abierta();

  bool SinEvDeactivate() const { return m_sinEvDeactivate; }
  void PonerSinEvDeactivate(bool valor) { m_sinEvDeactivate = valor; }

  qint16 EstadoImagen() const { return m_estadoImagen; }
  // The file of the image shown: FicheroImgTemp for a stored image, the chosen file for a file
  // image; "" when none.
  // A stored image is written to the file only now, when it is asked for.
  QString FicheroImagen() const;
  // BaseDocumento of the record shown.
  QString BaseDocActual() const { return m_baseDocActual; }

  // The document's pages. A stored page is read out of its volume only when it is shown (or
  // printed, exported, saved); a new one waits in its file.
  struct Pagina {
    int Guardada = 0;     // its number among the stored pages; 0 for a new page
    QString Fichero;      // a new page's file
    QString Texto;        // the text a new page came with (a PDF page's own), "" when none
    QByteArray Palabras;  // that text's words on the page (CodificarPalabras)
  };
  int TotalPaginas() const { return int(m_paginas.size()); }
  // The page shown, from 0.
  int PaginaActual() const { return m_pagina; }
  const QList<Pagina>& Paginas() const { return m_paginas; }
  // Shows the page (from 0); false when there is no such page.
  bool IrAPagina(int pagina);
  // Every page in a file, in order (stored pages read out of their volume into the screen's
  // own folder). Empty, with the failure told to the user in `mensaje`'s words (101, n with the
  // page's number), when a page cannot be had.
  QStringList FicherosPaginas(int mensaje);

  // The actions of the screen's own buttons.
  void CargarFichero();      // "Ins. Fitxer"
  void EscanearDoc();        // "Adquirir"
  void BorrarImagen();       // "Esborrar" under the image
  void AnadirFichero();      // "+ Fitxer": pages appended
  void AnadirEscaneo();      // "+ Escàner"
  void QuitarPagina();       // "Treure pàgina": the page shown, after a question
  void MoverPagina(int paso);  // "Moure abans" (-1), "Moure després" (+1)
  void BuscarCategoria();    // the picture beside the category code
  void AltaCategoria();      // "Alta" beside the category code
  void RutinaImprimir();     // F10
  void SacarAFichero();      // F11

  VisorDocumento* Visor() const { return m_visor; }
  // What is read and decoded ahead of << and >>.
  PrecargaImagenes* Precarga() const { return m_precarga; }
  // The size the controls are placed for before the window grows (pixels).
  QSize TamanoDiseno() const { return m_tamanoDiseno; }

  bool CorrectoRegistro() override;

 protected:
  void PrepararBusqueda(OpcionesBuscPrin& opciones) override;
  void PrepararConsulta(PeticionBusqueda& peticion) override;
  bool IniciarGrabacion(int TipoOper) override;
  bool CompletarGrabacion(int TipoOper, QVariantMap& valores) override;
  void GrabacionConfirmada(int TipoOper) override;
  bool BorrarAdicional() override;
  bool AbandonarEntrada() override;
  void RegistroMostrado(const bd::Consulta& fila) override;
  // Has the images of the records << and >> would show read and decoded ahead; `actual`, the
  // document shown with its stored image (empty when none), stays prepared.
  void AnticiparVecinos(const PrecargaImagenes::Peticion& actual);
  void EstadoCambiado(int ViejoEstado, int NuevoEstado) override;
  bool ReintentarGrabacion(int TipoOper) override;
  bool ContadorOcupado(int TipoOper) override;
  bool RegistroOcupado(int TipoOper) override;

  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  enum class Fallo { Ninguno, Bloqueo, Imagen };

  void Maquetar();
  void Agrandar();
  void Enmarcar(QMdiSubWindow* sub);
  void VentanaActivada(QMdiSubWindow* sub);
  void CerrarConsulta();
  void PonerCategoria(const QString& codigo, bool avisar);

  void FechaEnter();
  void FechaSalir();
  void DescripcionEnter();
  void DescripcionSalir();
  void CategoriaEnter();
  void CategoriaSalir();
  // The boxes of ResaltarTexto's words on the page shown.
  void MostrarCoincidencias();
  // The first stored page with a word of ResaltarTexto (from 0); -1 when none.
  int PaginaCoincidente() const;
  // The strip, the bar and the buttons of the pages after the pages or the state changed.
  void ActualizarPaginas();
  // Asks for the password of the PDF original the page shown needs, once per file and session.
  void PedirClaveOriginal();
  // The new pages replace the document's (`anadir` false) or go after its last page; the first
  // of them is shown.
  void PonerPaginasNuevas(const QList<Pagina>& nuevas, bool anadir);
  // Whether the viewer can draw every page; when not, told and the pages' files removed.
  bool PaginasCaben(const QList<PaginaNueva>& paginas);
  // The screen's own folder for pages (private, made when first needed), and the file in it
  // that holds a copy of the stored page `numero`.
  QString CarpetaPaginas();
  QString FicheroGuardada(int numero);
  // Removes the files of pages no longer held.
  void VaciarCarpeta();
  bool Editando() const;

  QString m_idRegInicial;
  QList<TerminoBusqueda> m_terminosResaltar;
  bool m_sinEvDeactivate = false;
  qint16 m_estadoImagen = SinImagen;
  QString m_ficheroImagen;
  // A stored image shown: its bytes, written to m_ficheroImagen only when printing needs the
  // file (showing does not).
  QByteArray m_datosImagen;
  bool m_temporalEscrito = false;
  qint64 m_ultimoMostrado = 0;  // the code shown before, to know which way the user goes
  QString m_baseDocActual;
  QString m_volumenActual;  // the full path BaseDocumento stands for, as resolved when shown
  QList<Pagina> m_paginas;
  int m_pagina = 0;
  std::unique_ptr<QTemporaryDir> m_carpeta;  // new pages and copies of stored ones, private
  QStringList m_ficherosGrabar;               // the pages a save stores, in order
  QList<TextoPagina> m_textosGrabar;          // the texts that go with them
  Fallo m_fallo = Fallo::Ninguno;
  QSet<QByteArray> m_clavesPedidas;  // PDF originals whose password was asked this session
  bool m_avisoVolumen = false;  // the last image store left a report for after the save
  bool m_abierta = false;       // shown once already
  bool m_sinCargarImagen = false;  // the record shown on opening is not the one asked for

  QSize m_tamanoDiseno;
  QHash<QWidget*, QRect> m_geometriaDiseno;  // direct children at the design size
  QPointer<QMdiSubWindow> m_sub;

  QLabel* m_nIdDocumento;
  QLineEdit* m_tFechaDocumento;
  QLineEdit* m_tDescripcion;
  QLineEdit* m_tIdCategoria;
  QToolButton* m_ibCategoria;
  QPushButton* m_bAltaCat;
  QLabel* m_nNombre;
  QPushButton* m_bAdquirir;
  QPushButton* m_bLeerFichero;
  QPushButton* m_bDelImagen;
  QPushButton* m_bAnadirFichero;
  QPushButton* m_bAnadirEscaneo;
  QPushButton* m_bQuitarPagina;
  QPushButton* m_bPaginaAntes;
  QPushButton* m_bPaginaDespues;
  QPushButton* m_bImprimir;
  QPushButton* m_bFichero;
  QWidget* m_cabecera;
  VisorDocumento* m_visor;
  Adquisicion* m_adquisicion;
  PrecargaImagenes* m_precarga;
};

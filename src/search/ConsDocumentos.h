#pragma once
// The document query: the documents that meet up to five criteria (a category, a range of
// dates, a range of codes, a text of the description, words of the documents' recognised text),
// listed by category and newest first. With words, a last column shows where they are.
// A double click on a listed document asks for it to be opened in the document screen.
//
// The screen is a child window of the main window; it reads the main database through the
// shared connection and writes nothing.

#include <QPointer>
#include <QWidget>

#include "search/ConsDocumentosModelo.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

class ConsDocumentos : public QWidget {
  Q_OBJECT
 public:
  explicit ConsDocumentos(QWidget* parent = nullptr);
  ~ConsDocumentos() override;

  // The open query screen, or nullptr: the document screen closes it when it starts adding or
  // modifying a document.
  static ConsDocumentos* Abierta();

  // DefinirColumnas: the grid's columns and header string.
  void DefinirColumnas();
  // IniFlex: the header and one blank row.
  void IniFlex();
  // Runs the query on the criteria typed and lists the documents. True when some were listed;
  // false after telling the user why not (no documents, a criterion at fault, an engine error).
  bool MostrarFlex();
  // The category's name into NCategoria; true when the code exists. An empty code, or one
  // with no row, empties NCategoria.
  bool MostrarCategoria(const QString& CodCategoria);
  // The double click: asks for the document of the current row, when it has a code.
  void AbrirFilaActual();

  // The criteria as typed.
  CriteriosDocumentos Criterios() const;
  QString Cabecera() const { return m_cabecera; }
  ModeloConsDocumentos* Modelo() const { return m_modelo; }
  QTableView* Rejilla() const { return m_flex; }

 signals:
  // The document whose code was double-clicked: the document screen opens on it, showing
  // where the words of `texto` (the text criterion as typed) are on its page.
  void AbrirDocumento(const QString& codigo, const QString& texto);

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Cargar();
  void Cerrar();
  void BuscarCategoria();
  void Limpiar();
  void AjustarColumnas();
  void FechaEnter(QLineEdit* campo, QWidget* siguienteSiVacia, QWidget* siguienteSiValida);
  void FechaSalir(QLineEdit* campo);
  void SenalarFallo(FalloCriterio fallo);
  QStringList ControlesLimpiar() const;

  QString m_cabecera;
  bool m_colocada = false;
  ModeloConsDocumentos* m_modelo = nullptr;

  QLineEdit* m_tIdCategoria = nullptr;
  QToolButton* m_bBuscCategoria = nullptr;
  QLabel* m_nCategoria = nullptr;
  QLineEdit* m_tFechaIni = nullptr;
  QLineEdit* m_tFechaFin = nullptr;
  QLineEdit* m_tIdDocIni = nullptr;
  QLineEdit* m_tIdDocFin = nullptr;
  QLineEdit* m_tDescripcion = nullptr;
  QLabel* m_nSinTexto = nullptr;  // documents still waiting for their text, after a text search
  QLineEdit* m_tTexto = nullptr;
  QString m_textoListado;  // the text criterion of the documents listed
  QTableView* m_flex = nullptr;
  QPushButton* m_bLimpiar = nullptr;
  QPushButton* m_bBuscar = nullptr;
  QPushButton* m_bSalir = nullptr;
};

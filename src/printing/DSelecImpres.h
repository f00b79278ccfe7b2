#pragma once
// The printer dialog: the printer among the system's (or a PDF file), the number of copies and
// whether the document header is printed. Accepting makes the chosen printer the program's
// current printer, checks that it offers the printing font and sets A4 paper.
//
// The caller's order: EnabledCabecera, optionally NumCopias and TipoPapel, exec(), then
// Cancelado; when it is false, NumCopias and GetCabecera(). The number of copies and the header
// flags outlive the dialog object: the next dialog opens with the values of the previous one.

#include <QDialog>
#include <QStringList>

#include "printing/Impresora.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class DSelecImpres : public QDialog {
  Q_OBJECT
 public:
  explicit DSelecImpres(QWidget* parent = nullptr);
  ~DSelecImpres() override;

  // In: -1 hides the copies field and its label, another value is shown in it. Out: the copies
  // chosen, at least 1.
  qint16 NumCopias = 1;
  // Out: true when the user cancelled or the printer could not be prepared.
  bool Cancelado = true;
  // In: index of the paper entry; 0 (A4) is the only one.
  qint16 TipoPapel = 0;

  // Offers the header check box ticked as ValorCheck (0 or 1), or hides it.
  void EnabledCabecera(bool Habilitar, qint16 ValorCheck);
  // True only when the check box is offered and ticked.
  bool GetCabecera() const;

  // Runs the load step (the printer list, the copies field) and shows the dialog modally.
  int exec() override;

  // The entry of the list that prints into a PDF file.
  static QString TextoPdf();

 protected:
  void done(int resultado) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void Cargar();
  void Aceptar();
  void CopiasEnter();
  void CopiasSalir();
  // Prepares the printer of the list text (or the PDF file): true on failure.
  bool SelecImpresora(qint16 TPapel, const QString& Impres, qint16 Copias, bool pdf,
                      const QString& ficheroPdf);
  // Sets paper entry NumPapel on the chosen printer; a refusal is reported and leaves the
  // printer its own paper.
  void SelecPapel(qint16 NumPapel, DestinoImpresion& destino);
  QString PedirFicheroPdf();

  bool m_habilitar = false;  // the header check box is offered
  qint16 m_valorCheck = 0;   // its value, 0 or 1
  QStringList m_impresoras;  // the system's printers behind the list, in its order

  QLabel* m_label1 = nullptr;
  QComboBox* m_cImpresora = nullptr;
  QLabel* m_nLeyenda = nullptr;
  QLineEdit* m_tNumCopias = nullptr;
  QCheckBox* m_chCabecera = nullptr;
  QPushButton* m_bAceptar = nullptr;
  QPushButton* m_bCancelar = nullptr;
};

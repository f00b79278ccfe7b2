#pragma once
// The category screen: the maintenance cycle on the table Categorias (a code and a name). It
// is a window of its own, not a child of the main window. The maintenance menu opens it; the
// document screen opens it modally to add one category and take its code.

#include "maintenance/PantallaMantenimiento.h"

class QLineEdit;

class MCategorias : public PantallaMantenimiento {
  Q_OBJECT
 public:
  // VenirMDoc: opened only to add one category for the document screen.
  explicit MCategorias(bool VenirMDoc = false, QWidget* parent = nullptr);

  // From the maintenance menu: opens the screen, or brings the open one to the front.
  static MCategorias* AbrirDesdeMenu(QWidget* principal);
  // The open screen of the menu, or nullptr.
  static MCategorias* Abierta();

  // For the document screen: shows the screen modally in its add-only mode and answers the
  // code of the category added, or "" when the user cancelled or the save failed.
  static QString AltaDesdeDocumento(QWidget* madre);

  bool VenirMDoc() const { return SoloAlta(); }
  QLineEdit* TIdCategoria() const { return m_tIdCategoria; }
  QLineEdit* TNombre() const { return m_tNombre; }

  // Characters a name may have on this screen (the table holds 50).
  static constexpr int LargoNombre = 30;

 protected:
  void PrepararBusqueda(OpcionesBuscPrin& opciones) override;
  void PrepararConsulta(PeticionBusqueda& peticion) override;

 private:
  void CodigoEnter();
  void CodigoSalir();
  void NombreEnter();
  void NombreSalir();
  // Whether the typed code may be saved; with `avisar` the reason why not is shown.
  bool CodigoCorrecto(bool avisar);

  QLineEdit* m_tIdCategoria;
  QLineEdit* m_tNombre;
};

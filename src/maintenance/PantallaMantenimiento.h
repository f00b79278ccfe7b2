#pragma once
// The maintenance cycle that the category and document screens share: one record of one table
// shown at a time, and add (F5), modify (F6), delete (F7), find (F8), query (F9), cancel or
// close (ESC), previous and next (<< >>) through a fixed set of buttons and keys.
//
// A screen derives from PantallaMantenimiento, lays out its fields and the buttons this class
// creates, and hands its lists and messages to Configurar. What differs between screens (the
// find and query settings, what a save or a delete does besides the row, what showing a record
// draws besides the fields) goes through the virtual hooks below.
//
// The screen's mode lives in the tags of two buttons (property "Tag", "0" or "1"): BAlta's is
// "1" while a new record is entered, BModificar's while the shown record is changed.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include "data/ConjuntoRegistros.h"
#include "search/PBuscPrin.h"

class QPushButton;
struct OpcionesBuscPrin;
struct PeticionBusqueda;

namespace bd {
class Consulta;
}

class PantallaMantenimiento : public QWidget, public MadreBusqueda {
  Q_OBJECT
 public:
  // The lists and messages of a screen. Lists follow the list convention of the field
  // routines: element 0 is the count, elements 1 to n the names.
  struct Configuracion {
    qint32 NumPantalla = 0;       // catalogue screen of the captions
    int ContextoAyuda = 0;        // help page of the screen
    QString NombreTabla;          // table of the screen
    QString CampoClave;           // key field
    qint16 TipoClave = 0;         // ClaseCampo of the key: a date, a text, any other a number
    QStringList Mensajes;         // "7" and the seven messages (slots 1 to 7)
    QStringList CamposAlta;       // editable while adding; locked while browsing
    QStringList CamposModificar;  // editable while modifying
    QStringList CamposLimpiar;    // emptied when no record is shown
    QStringList CamposTabla;      // table fields shown and saved
    QStringList ControlesCampo;   // the control of each field of CamposTabla
    QStringList FormatosCampo;    // display format of each field ("0", ">", a date format)
    QStringList NombresCampo;     // name of each validated field, for the "Error en" message
    QString TextoErrorEn;         // "Error en", followed by a blank and the field's name
    QString TituloAceptar;        // caption of BAlta while adding
    QString TituloCancelar;       // caption of BSalir while adding from a shown record
    bool ConsultaSinFoco = false;  // F9 leaves the focus where it is
    // A change that failed to save shows the stored record and stays modifying, instead of
    // going back to browsing.
    bool ModificarTrasFallo = false;
  };

  explicit PantallaMantenimiento(QWidget* parent = nullptr, Qt::WindowFlags f = {});
  ~PantallaMantenimiento() override;

  // Key of the record shown, as text; "-1" when the table had no row; "" while an add-only
  // screen has nothing to hand back.
  QString IdReg() const { return m_idReg; }
  const QString& NombreTabla() const { return m_cfg.NombreTabla; }
  const QString& CampoClave() const { return m_cfg.CampoClave; }
  // The recordset through which the find dialog moves over its matches.
  ConjuntoRegistros& Reg() override { return m_reg; }
  QWidget* VentanaMadre() override { return this; }
  bool TablaVacia() const { return m_tablaVacia; }
  // The state entered last by ActivarBotones (EstadoMantenimiento).
  int Estado() const { return m_estado; }
  int TagAlta() const;
  int TagModificar() const;
  // The screen was opened only to add one record and hand its key back.
  bool SoloAlta() const { return m_soloAlta; }
  // Validity flag of field i (1 to the count of NombresCampo).
  bool CampoCorrecto(int i) const;
  void PonerCampoCorrecto(int i, bool correcto);

  // Sets the buttons' tags, captions and enabled states for the transition.
  void ActivarBotones(int ViejoEstado, int NuevoEstado);
  // Shows the record whose key is CodReg; IdReg becomes CodReg. No such record: message slot 5
  // and nothing changes. False when nothing was shown.
  bool MostrarRegistro(const QString& CodReg) override;
  // Saves the controls into a new record (TipoOper 0) or into the shown one (1). A new record
  // with an empty key control takes the next number of the table's counter. On failure the
  // error report, message slot 2, and false; nothing is stored.
  bool GrabarRegistro(int TipoOper);
  // All fields valid; else the "Error en" message naming the first invalid one.
  virtual bool CorrectoRegistro();

  // The actions of the buttons and keys.
  void RutinaAlta();
  void AltaRegistro();
  void RutinaModificar();
  void ModificarRegistro();
  void RutinaBaja();
  void RutinaBuscar();
  void RutinaConsulta();
  void RutinaEscape();
  // "<<" and ">>": the neighbouring record in key order.
  void RegistroAnterior();
  void RegistroSiguiente();

  QPushButton* BAlta() const { return m_bAlta; }
  QPushButton* BModificar() const { return m_bModificar; }
  QPushButton* BBaja() const { return m_bBaja; }
  QPushButton* BBuscar() const { return m_bBuscar; }
  QPushButton* BConsulta() const { return m_bConsulta; }
  QPushButton* BSalir() const { return m_bSalir; }
  QPushButton* BAnterior() const { return m_bAnterior; }
  QPushButton* BSiguiente() const { return m_bSiguiente; }

 signals:
  // The screen was hidden: the opener of an add-only screen reads IdReg now.
  void Oculta();

 protected:
  // Applies the screen's captions and takes its configuration; call once the screen's
  // widgets exist.
  void Configurar(const Configuracion& cfg);
  // Opens the screen only to add one record (before it is shown).
  void PonerSoloAlta(bool soloAlta) { m_soloAlta = soloAlta; }
  // A button of the screen's own that belongs to the browse group (enabled while browsing).
  void AnadirBotonNavegacion(QPushButton* boton);
  // The control that shows field i of CamposTabla (1 to n), and the key's control.
  QWidget* ControlCampo(int i) const;
  QWidget* ControlClave() const;
  // Empties CamposLimpiar.
  void LimpiarCampos();
  const Configuracion& Config() const { return m_cfg; }
  // The screen's message of slot 1 to 7.
  QString MensajeSlot(int slot) const;

  // Hooks for what a screen does beyond the shared cycle.
  // F8: the options of the find dialog (FormMadre, NomTabla and CampoSel are set already).
  virtual void PrepararBusqueda(OpcionesBuscPrin& opciones);
  // F9: the query screen's request (reset to its defaults before).
  virtual void PrepararConsulta(PeticionBusqueda& peticion);
  // Opens the save's transaction (default: a write transaction that waits as ordinary
  // statements do). False with the errors in the shared connection's list; false with the list
  // empty when the hook has told the user why itself (a record another user is saving), and
  // nothing more is shown.
  virtual bool IniciarGrabacion(int TipoOper);
  // Inside the save's transaction, with the fields' values by lower-case field name: the
  // screen may add or change values, or store what goes with the record. False fails the save,
  // with the failure recorded (base/Errores.h), not shown: the save's lock is still held.
  virtual bool CompletarGrabacion(int TipoOper, QVariantMap& valores);
  // After the save is committed and its lock released: what the screen had to leave until then.
  virtual void GrabacionConfirmada(int TipoOper);
  // Before the delete statement of the shown record. False stops the delete.
  virtual bool BorrarAdicional();
  // Asked before what is being added or modified is abandoned (ESC, closing the screen): false
  // keeps the entry as it is. The default abandons it without a word.
  virtual bool AbandonarEntrada();
  // After MostrarRegistro filled the controls, with the record's row current.
  virtual void RegistroMostrado(const bd::Consulta& fila);
  // After CamposLimpiar was emptied.
  virtual void CamposLimpiados();
  // After ActivarBotones.
  virtual void EstadoCambiado(int ViejoEstado, int NuevoEstado);
  // After a save that failed and was reported: true keeps the screen adding or modifying with
  // what the user entered, so that the cause can be mended and the save tried again; false (the
  // default) goes back to browsing as the cycle has it.
  virtual bool ReintentarGrabacion(int TipoOper);
  // A new record's number could not be drawn: another workstation held the counter through
  // every retry. The default reports it with the save's failure message; nothing was written.
  virtual bool ContadorOcupado(int TipoOper);
  // Another workstation's save held this record past the short wait (a server locks the rows
  // a save writes). The default reports it with the save's failure message; nothing was
  // written.
  virtual bool RegistroOcupado(int TipoOper);

  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void Cargar();
  void Centrar();
  void AltaAlActivar();
  void MostrarUltimo(int desde);
  bool FalloGrabacion(bool informar);
  QString ValorControl(QWidget* control) const;
  void PonerValorControl(QWidget* control, const QString& texto);
  QWidget* ControlPorNombre(const QString& nombre) const;
  bool TeclaPantalla(QKeyEvent* k);

  Configuracion m_cfg;
  QString m_idReg;
  ConjuntoRegistros m_reg;
  bool m_tablaVacia = false;
  bool m_altaAlActivar = false;
  bool m_soloAlta = false;
  bool m_cargada = false;
  bool m_enAccion = false;
  int m_estado = 0;
  QList<bool> m_campoCorrecto;  // index 0 unused
  // The stored row as MostrarRegistro showed it: a change is saved only over that same row,
  // so that what another user saved meanwhile is never overwritten unseen.
  QVariantList m_filaMostrada;
  // The last save found the record to change gone (message slot 7 shown).
  bool m_registroBorrado = false;
  QString m_tituloAlta, m_tituloSalir;

  QPushButton* m_bAlta;
  QPushButton* m_bModificar;
  QPushButton* m_bBaja;
  QPushButton* m_bBuscar;
  QPushButton* m_bConsulta;
  QPushButton* m_bSalir;
  QPushButton* m_bAnterior;
  QPushButton* m_bSiguiente;
  QList<QPushButton*> m_navegacion;  // BConsulta, BAnterior, BSiguiente and the screen's extras
};

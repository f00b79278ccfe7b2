/*
 * The options dialog: transfer medium, scanner with its resolution, image type and paper source,
 * cores for recognition, and image folder. On the first showing LeerInformacion fills it from the
 * stored settings and the devices present; choosing a scanner calls ScannerCapacidad, which
 * refills the three lists that depend on it. Entry i of the scanner list is m_fuentes[i], and the
 * two must be filled together. Extra facts about an entry (model, device's own name, label) travel
 * in item roles, apart from the text shown. Aceptar checks everything, stores it through
 * GrabarClaveReg and closes only if that succeeded.
 */
#include "documents/FOpciones.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QSpinBox>
#include <QThread>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "documents/Alternativos.h"
#include "ui/ContextoAyuda.h"
#include "base/Carpetas.h"
#include "ui/Mensajes.h"
#include "base/Estado.h"
#include "ui/MarcoPrincipal.h"
#include "data/Conversiones.h"
#include "documents/MensajesEscaner.h"
#include "ui/RutinasCampos.h"
#include "base/Registro.h"
#include "data/TextosDocumentos.h"
#include "platform/Unidades.h"
#include "ui/DialogosCarpeta.h"
#include "platform/db/Conexion.h"

namespace {

// The code of the last entry of the image type list, added after those the scanner reports.
// TradInd has no text for it, so ScannerCapacidad gives it its caption itself.
constexpr int CodigoLibre = 99;
// Vendor and model of a scanner entry, shown in the open list beside the device name.
constexpr int RolModelo = Qt::UserRole + 1;
// The device's own name of a paper source entry, which is what is stored.
constexpr int RolOrigen = Qt::UserRole + 2;
// The label of a medium entry, stored beside its root so that it is found mounted elsewhere.
constexpr int RolEtiqueta = Qt::UserRole + 3;

// Listing devices may take a moment (network scanners answer late): the pointer says so.
class CursorEspera {
 public:
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying the pair to
  // a scope covers every way out, and forbidding copies prevents a second restore.
  CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CursorEspera() { QApplication::restoreOverrideCursor(); }
  CursorEspera(const CursorEspera&) = delete;
  CursorEspera& operator=(const CursorEspera&) = delete;
};

class DelegadoEscaner : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // The base class fills in the text first, and the model is added to that. Only the drawn entry
  // changes: itemText still gives the bare device name, which is what ValorLista compares and what
  // gets stored. A device "Scan1" of model "Acme X2" is drawn as "Scan1   (Acme X2)".
  void initStyleOption(QStyleOptionViewItem* opcion, const QModelIndex& indice) const override {
    QStyledItemDelegate::initStyleOption(opcion, indice);
    const QString modelo = indice.data(RolModelo).toString();
    if (!modelo.isEmpty()) opcion->text += QStringLiteral("   (") + modelo + QLatin1Char(')');
  }
};

// Trimming copes with a missing maker or model. With both missing the result is empty, and the
// list then draws no brackets.
QString Modelo(const escaner::Fuente& f) {
  return (f.Fabricante + QLatin1Char(' ') + f.Modelo).trimmed();
}

void ErrorOpcion(qint32 literal) {
  Mensaje(Traduccion.SustMen(304, literal), QMessageBox::Critical, Traduccion.SustMen(0, 3));
}

// Device names and paths may be longer than the list: its open list is as wide as its longest
// entry (the model shown beside a scanner's name included), and each entry and the list itself
// show the whole text on hovering.
void AjustarLista(QComboBox* lista) {
  // The text measured here must be built just as DelegadoEscaner draws it, or long entries would
  // be cut. Call it after the entries, their RolModelo data and the selection are set, since it
  // reads all three.
  const QFontMetrics fm(lista->view()->font());
  int ancho = 0;
  for (int i = 0; i < lista->count(); ++i) {
    QString texto = lista->itemText(i);
    const QString modelo = lista->itemData(i, RolModelo).toString();
    if (!modelo.isEmpty()) texto += QStringLiteral("   (") + modelo + QLatin1Char(')');
    // Entries that already have a tooltip keep it: AnadirSoporte sets its own.
    if (lista->itemData(i, Qt::ToolTipRole).toString().isEmpty())
      lista->setItemData(i, texto, Qt::ToolTipRole);
    ancho = qMax(ancho, fm.horizontalAdvance(texto));
  }
  // Room for margins and the scroll bar is added to the longest text: 300 pixels with an average
  // character of 7 and a bar of 17 gives 300 + 28 + 17 = 345.
  lista->view()->setMinimumWidth(ancho + 4 * fm.averageCharWidth() +
                                 lista->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  lista->setToolTip(lista->currentIndex() >= 0
                        ? lista->itemData(lista->currentIndex(), Qt::ToolTipRole).toString()
                        : QString());
}

QLabel* Etiqueta(const char* nombre, QWidget* padre) {
  auto* l = new QLabel(padre);
  l->setObjectName(QLatin1String(nombre));
  return l;
}

QComboBox* Lista(const char* nombre, QWidget* padre) {
  auto* c = new QComboBox(padre);
  c->setObjectName(QLatin1String(nombre));
  c->setEditable(false);
  // The closed list is sized for 24 characters whatever its entries, so a long device name does
  // not stretch the fixed-size dialog. AjustarLista widens only the open list.
  c->setMinimumContentsLength(24);
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return c;
}

}  // namespace

// Accepts blanks around the number, so " 5 " gives "CMYK". Text that is no number, or a code
// outside 0 to 9, gives an empty string.
QString TradInd(const QString& codigo) {
  bool ok = false;
  const int n = codigo.trimmed().toInt(&ok);
  if (!ok) return {};
  switch (n) {
    case 0: return Traduccion.SustMen(304, 13);
    case 1: return Traduccion.SustMen(304, 14);
    case 2: return Traduccion.SustMen(304, 15);
    case 3: return Traduccion.SustMen(304, 16);
    case 4: return QStringLiteral("CMY");
    case 5: return QStringLiteral("CMYK");
    case 6: return QStringLiteral("YUV");
    case 7: return QStringLiteral("YUVK");
    case 8: return QStringLiteral("CIEXYZ");
    case 9: return QStringLiteral("LAB");
    default: return {};
  }
}

// A scanner that does not list its resolutions is offered four common ones instead. Either way the
// last entry is the caption also used for CodigoLibre: a device listing 75 and 600 gives three
// entries.
QStringList ResolucionesOfrecidas(const escaner::Capacidades& capacidades) {
  QStringList valores;
  if (capacidades.ResolucionesEnLista) {
    for (int r : capacidades.Resoluciones) valores.append(QString::number(r));
  } else {
    valores = {QStringLiteral("100"), QStringLiteral("150"), QStringLiteral("200"),
               QStringLiteral("300")};
  }
  valores.append(Traduccion.SustMen(304, 12));
  return valores;
}

// Device names are compared trimmed and in lower case, since drivers spell them differently: "ADF"
// and "Automatic Document Feeder" get the same words. A name not known here is returned exactly as
// received, so the user still sees something to choose by.
QString TextoOrigen(const QString& origen) {
  const QString o = origen.trimmed().toLower();
  if (o == QLatin1String("flatbed")) return Traduccion.SustMen(304, 25);
  if (o == QLatin1String("automatic document feeder") || o == QLatin1String("adf") ||
      o == QLatin1String("adf front") || o == QLatin1String("document feeder"))
    return Traduccion.SustMen(304, 26);
  if (o == QLatin1String("adf duplex") || o == QLatin1String("duplex") ||
      o == QLatin1String("automatic document feeder duplex"))
    return Traduccion.SustMen(304, 27);
  if (o == QLatin1String("transparency adapter") || o == QLatin1String("transparency unit") ||
      o == QLatin1String("tpu"))
    return Traduccion.SustMen(304, 28);
  return origen;
}

// Codes 0 and 2 from the device become 0, 2, 99.
QList<int> TiposOfrecidos(const escaner::Capacidades& capacidades) {
  QList<int> tipos = capacidades.TiposPixel;
  tipos.append(CodigoLibre);
  return tipos;
}

// A missing or disabled list gives ValorSinOpciones, which is how "there was nothing to choose" is
// stored. Otherwise modo 0 takes the text shown and any other value takes the data behind it.
QString ValorOpcion(const QComboBox* lista, int modo) {
  if (!lista || !lista->isEnabled()) return ValorSinOpciones;
  return modo == 0 ? TextoCombo(lista) : DatoCombo(lista);
}

void CargarValoresAlt(QComboBox* Lista, int NumValor, const QStringList& Valores,
                      const QList<int>& Indices) {
  if (!Lista) return;
  // LlenarCombo is given lists whose first element is the number of entries, with the entries
  // after it. An entry without a code in Indices gets its position from 1: "100", "150" with no
  // codes become {2, "100", "150"} and {2, 1, 2}.
  QVariantList textos{NumValor}, datos{NumValor};
  for (int i = 0; i < NumValor; ++i) {
    textos.append(i < Valores.size() ? Valores.at(i) : QString());
    datos.append(i < Indices.size() ? Indices.at(i) : i + 1);
  }
  Lista->clear();
  LlenarCombo(Lista, textos, datos);
  // Nothing is selected after filling. The caller chooses, and GrabarInformacion refuses an
  // enabled scanner list left this way.
  Lista->setCurrentIndex(-1);
}

// Selects the first entry with this text, letter case aside. Without a match the selection is
// cleared, and LlenarSoportes and EscogerSoporte depend on that to know the entry must be added.
void ValorLista(QComboBox* Lista, const QString& Valor) {
  if (!Lista) return;
  for (int i = 0; i < Lista->count(); ++i) {
    if (Lista->itemText(i).compare(Valor, Qt::CaseInsensitive) == 0) {
      Lista->setCurrentIndex(i);
      return;
    }
  }
  Lista->setCurrentIndex(-1);
}

FOpciones::FOpciones(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FOpciones"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  auto* marco = new QFrame(this);
  marco->setObjectName(QStringLiteral("Frame1"));
  marco->setFrameShape(QFrame::StyledPanel);
  QLabel* label5 = Etiqueta("Label5", marco);
  label5->setWordWrap(true);
  label5->setAlignment(Qt::AlignCenter);
  label5->setMinimumWidth(520);
  auto* capaMarco = new QVBoxLayout(marco);
  capaMarco->addWidget(label5);

  m_driveSec = Lista("DriveSec", this);
  m_driveSec->setItemDelegate(new DelegadoEscaner(m_driveSec));
  m_bCarpetaSoporte = new QPushButton(this);
  m_bCarpetaSoporte->setObjectName(QStringLiteral("BCarpetaSoporte"));
  m_bCarpetaSoporte->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  // In a dialog, push buttons are auto-default and Enter would press one of them. This is switched
  // off for all four buttons, so Enter in a field does not open a browser or close the dialog.
  m_bCarpetaSoporte->setAutoDefault(false);
  m_cIdScanner = Lista("CIdScanner", this);
  m_cIdScanner->setItemDelegate(new DelegadoEscaner(m_cIdScanner));
  m_cIdResoluciones = Lista("CIdResoluciones", this);
  m_cIdTipoImg = Lista("CIdTipoImg", this);
  m_cIdOrigen = Lista("CIdOrigen", this);
  m_nModelo = Etiqueta("NModelo", this);
  m_tDirImagen = new QLineEdit(this);
  m_tDirImagen->setObjectName(QStringLiteral("TDirImagen"));
  m_bEscoger = new QPushButton(this);
  m_bEscoger->setObjectName(QStringLiteral("BEscoger"));
  m_bEscoger->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  m_bEscoger->setAutoDefault(false);
  m_bAceptar = new QPushButton(QStringLiteral("Acceptar"), this);
  m_bAceptar->setObjectName(QStringLiteral("BAceptar"));
  m_bAceptar->setAutoDefault(false);
  m_bCancelar = new QPushButton(QStringLiteral("Cancel.lar"), this);
  m_bCancelar->setObjectName(QStringLiteral("BCancelar"));
  m_bCancelar->setAutoDefault(false);

  auto* rejilla = new QGridLayout;
  // One row per list, in the order shown: captions in column 0, lists in column 1. Column 2 is
  // used only by the medium's folder button and the scanner's model. The spin box of cores follows
  // in row 5, the value `fila` has after the loop.
  const struct {
    const char* etiqueta;
    QComboBox* lista;
  } filas[] = {{"Label1", m_driveSec},
               {"Label2", m_cIdScanner},
               {"Label3", m_cIdResoluciones},
               {"Label4", m_cIdTipoImg},
               {"Label9", m_cIdOrigen}};
  int fila = 0;
  for (const auto& f : filas) {
    QLabel* l = Etiqueta(f.etiqueta, this);
    l->setBuddy(f.lista);
    rejilla->addWidget(l, fila, 0);
    rejilla->addWidget(f.lista, fila, 1);
    if (f.lista == m_cIdScanner) rejilla->addWidget(m_nModelo, fila, 2);
    if (f.lista == m_driveSec) rejilla->addWidget(m_bCarpetaSoporte, fila, 2, Qt::AlignLeft);
    ++fila;
  }
  // Recognition's share of the processor: at least one core, at most all of them.
  m_sNucleos = new QSpinBox(this);
  m_sNucleos->setObjectName(QStringLiteral("SNucleos"));
  m_sNucleos->setRange(1, qMax(1, QThread::idealThreadCount()));
  QLabel* label8 = Etiqueta("Label8", this);
  label8->setBuddy(m_sNucleos);
  rejilla->addWidget(label8, fila, 0);
  rejilla->addWidget(m_sNucleos, fila, 1, Qt::AlignLeft);
  // Focus follows the order of creation unless told otherwise, and the spin box is made after the
  // folder field and the buttons. These calls put it between the paper source and the folder,
  // where it is seen.
  setTabOrder(m_cIdTipoImg, m_cIdOrigen);
  setTabOrder(m_cIdOrigen, m_sNucleos);
  setTabOrder(m_sNucleos, m_tDirImagen);
  rejilla->setColumnStretch(2, 1);
  rejilla->setColumnMinimumWidth(2, 160);

  QLabel* label6 = Etiqueta("Label6", this);
  label6->setBuddy(m_tDirImagen);
  // Which archive the program is on: its main database's file, or its server.
  QLabel* label7 = Etiqueta("Label7", this);
  m_nArchivo = new QLabel(this);
  m_nArchivo->setObjectName(QStringLiteral("NArchivo"));
  m_nArchivo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* filaArchivo = new QHBoxLayout;
  filaArchivo->addWidget(label7);
  filaArchivo->addWidget(m_nArchivo, 1);
  auto* filaCarpeta = new QHBoxLayout;
  filaCarpeta->addWidget(m_tDirImagen, 1);
  filaCarpeta->addWidget(m_bEscoger);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(m_bAceptar);
  botones->addWidget(m_bCancelar);
  botones->addStretch(1);

  auto* capa = new QVBoxLayout(this);
  capa->addWidget(marco);
  capa->addLayout(rejilla);
  capa->addWidget(label6);
  capa->addLayout(filaCarpeta);
  capa->addLayout(filaArchivo);
  capa->addSpacing(6);
  capa->addLayout(botones);
  // A fixed dialog whose size is what its captions need, in either language.
  capa->setSizeConstraint(QLayout::SetFixedSize);

  // The labels were made with an object name and no text, so captions are loaded once all the
  // children exist.
  Traduccion.CargarIniciales(304, this);
  setWindowTitle(TituloConAyuda(Traduccion.SustMen(304, 1)));
  PonerContextoAyuda(this, AyudaOpciones);

  CampoEntrada::Instalar(m_tDirImagen, 7, [this] { m_bAceptar->setFocus(); });
  // `activated` fires only when the user picks an entry, so filling the list by code does not
  // query the device. `currentIndexChanged` also fires for changes made by code, which keeps the
  // model label and tooltips in step with the selection.
  connect(m_cIdScanner, &QComboBox::activated, this, &FOpciones::ElegirEscaner);
  connect(m_cIdScanner, &QComboBox::currentIndexChanged, this, &FOpciones::MostrarModelo);
  for (QComboBox* lista : {m_driveSec, m_cIdScanner})
    connect(lista, &QComboBox::currentIndexChanged, lista, [lista](int i) {
      lista->setToolTip(i >= 0 ? lista->itemData(i, Qt::ToolTipRole).toString() : QString());
    });
  connect(m_bEscoger, &QPushButton::clicked, this, &FOpciones::Escoger);
  connect(m_bCarpetaSoporte, &QPushButton::clicked, this, &FOpciones::EscogerSoporte);
  connect(m_bAceptar, &QPushButton::clicked, this, &FOpciones::Aceptar);
  connect(m_bCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void FOpciones::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Read once per showing. The message boxes and the folder browser this dialog opens make it
  // inactive and active again; reading then would throw away what the user chose meanwhile.
  if (m_leido) return;
  m_leido = true;
  Centrar();
  LeerInformacion();
}

// Centres on the document area when the parent window is the main frame, otherwise on that window,
// and does nothing without a parent. It needs the final size, so it runs from showEvent. An area
// starting at 100 and 1000 wide puts a 600 wide dialog at 100 + 500 - 300 = 300.
void FOpciones::Centrar() {
  QWidget* principal = parentWidget() ? parentWidget()->window() : nullptr;
  if (!principal) return;
  QRect cliente = principal->geometry();
  if (auto* p = dynamic_cast<MarcoPrincipal*>(principal)) {
    QMdiArea* area = p->Area();
    cliente = QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
  }
  move(cliente.left() + cliente.width() / 2 - width() / 2,
       cliente.top() + cliente.height() / 2 - height() / 2);
}

bool FOpciones::LeerInformacion() {
  // While this is set, ElegirEscaner does nothing, so the device is not queried from there during
  // loading.
  m_cargando = true;
  // On a server the volumes are its tables: there is no folder to choose.
  const bool servidor = bd::HayServidor();
  m_nArchivo->setText(servidor ? QStringLiteral("PostgreSQL: ") +
                                     bd::DescribirServidor(bd::Servidor())
                               : QDir::toNativeSeparators(PonerBarra(RutaBDD) + NombreFicheroBDD));
  m_tDirImagen->setText(servidor ? QString() : CarpetaImagenes());
  m_sNucleos->setValue(NucleosReconocimiento());
  m_tDirImagen->setEnabled(!servidor);
  m_bEscoger->setEnabled(!servidor);

  LlenarSoportes();

  m_cIdScanner->clear();
  m_cIdResoluciones->clear();
  m_cIdTipoImg->clear();
  m_cIdOrigen->clear();
  // Emptied together with the scanner list, so that no entry points to a source from an earlier
  // listing.
  m_fuentes.clear();
  escaner::Estado estado;
  {
    // The inner block ends the wait cursor before any error box is shown; otherwise the user would
    // have to answer it under an hourglass.
    CursorEspera espera;
    estado = escaner::ListarFuentes(m_fuentes);
  }
  if (estado != escaner::Estado::Correcto) {
    PonerErrorEscaner(estado, QString());
    MostrarErrores();
  }
  // Listing can succeed and still find no scanner. Both cases disable the four scanner lists, and
  // disabled lists are skipped by the checks on saving and stored as ValorSinOpciones.
  const bool hayFuentes = estado == escaner::Estado::Correcto && !m_fuentes.isEmpty();
  m_cIdScanner->setEnabled(hayFuentes);
  m_cIdResoluciones->setEnabled(hayFuentes);
  m_cIdTipoImg->setEnabled(hayFuentes);
  m_cIdOrigen->setEnabled(hayFuentes);
  if (!hayFuentes) {
    MostrarModelo();
    return false;
  }

  QStringList nombres;
  for (const auto& f : m_fuentes) nombres.append(f.Nombre);
  // This clears the list, so the models are attached afterwards; the stored scanner is selected
  // next, and AjustarLista comes last because it needs both.
  CargarValoresAlt(m_cIdScanner, int(nombres.size()), nombres);
  for (int i = 0; i < m_fuentes.size(); ++i)
    m_cIdScanner->setItemData(i, Modelo(m_fuentes.at(i)), RolModelo);
  const QString twainDev = LeerClaveReg(QStringLiteral("TwainDev"));
  // "-1" is taken as no stored value. A stored scanner that is not connected matches nothing, so
  // the list stays unselected, the model blank, and no capabilities are asked for.
  if (twainDev != QLatin1String("-1")) ValorLista(m_cIdScanner, twainDev);
  AjustarLista(m_cIdScanner);
  MostrarModelo();
  if (m_cIdScanner->currentIndex() >= 0 && !ScannerCapacidad(true)) ErrorOpcion(9);
  m_cargando = false;
  return true;
}

// Refills paper sources, resolutions and image types for the selected scanner. ConRegistro is true
// on loading, to bring back the stored choices. It is false when the user picks another scanner:
// resolution and image type then stay unselected and must be chosen again before accepting.
// Returns false, with the errors shown, when the device cannot be opened or does not list its
// image types.
bool FOpciones::ScannerCapacidad(bool ConRegistro) {
  const int indice = m_cIdScanner->currentIndex();
  escaner::Capacidades capacidades;
  // With no scanner selected each of these lists would hold just the one general entry.
  QStringList resoluciones{Traduccion.SustMen(304, 12)};
  QList<int> tipos{CodigoLibre};
  bool tiposLeidos = true;
  if (indice >= 0) {
    const QString fuente = m_fuentes.value(indice).Nombre;
    escaner::Estado estado;
    {
      CursorEspera espera;
      estado = escaner::LeerCapacidades(fuente, capacidades);
    }
    if (estado != escaner::Estado::Correcto) {
      // The source cannot be opened: neither list can be offered.
      PonerErrorEscaner(estado, fuente);
      MostrarErrores();
      m_cIdResoluciones->setEnabled(false);
      m_cIdTipoImg->setEnabled(false);
      m_cIdOrigen->clear();
      m_cIdOrigen->setEnabled(false);
      return false;
    }
    resoluciones = ResolucionesOfrecidas(capacidades);
    if (capacidades.TiposEnLista) {
      tipos = TiposOfrecidos(capacidades);
    } else {
      // Only noted here, with the error set for later: paper sources and resolutions are still
      // filled below before it is shown.
      tiposLeidos = false;
      PonerErrorEjecucion(ErrorEscaner,
                          TextoIdioma(QStringLiteral("L'escàner %1 no diu quins tipus d'imatge "
                                                     "ofereix."),
                                      QStringLiteral("El escáner %1 no dice qué tipos de imagen "
                                                     "ofrece."))
                              .arg(fuente));
    }
  }

  LlenarOrigenes(capacidades, ConRegistro);
  CargarValoresAlt(m_cIdResoluciones, int(resoluciones.size()), resoluciones);
  const QString twainRes = LeerClaveReg(QStringLiteral("TwainRes"));
  if (ConRegistro && twainRes != QLatin1String("-1")) ValorLista(m_cIdResoluciones, twainRes);

  if (!tiposLeidos) {
    MostrarErrores();
    ErrorOpcion(18);
    return false;
  }
  QStringList textos;
  for (int t : tipos) textos.append(t == CodigoLibre ? Traduccion.SustMen(304, 12)
                                                    : TradInd(QString::number(t)));
  // The type's code goes behind its caption, and the code is what ImgTwain stores, so the choice
  // does not depend on the language of the captions.
  CargarValoresAlt(m_cIdTipoImg, int(tipos.size()), textos, tipos);
  const QString imgTwain = LeerClaveReg(QStringLiteral("ImgTwain"));
  if (ConRegistro && imgTwain != QLatin1String("-1"))
    SeleccionarCombo(m_cIdTipoImg, qint16(ValorNumero(imgTwain)));
  m_cIdResoluciones->setEnabled(true);
  m_cIdTipoImg->setEnabled(true);
  return true;
}

void FOpciones::LlenarOrigenes(const escaner::Capacidades& capacidades, bool ConRegistro) {
  m_cIdOrigen->clear();
  // A scanner with one way of taking paper offers nothing to choose.
  m_cIdOrigen->setEnabled(!capacidades.Origenes.isEmpty());
  // If the device reports "ADF" and then "Document Feeder", the first shows the common caption and
  // the second its own name. RolOrigen holds the device's name in both cases, and that is what
  // Origen() returns.
  QStringList vistos;
  for (const QString& origen : capacidades.Origenes) {
    QString texto = TextoOrigen(origen);
    // Two of the device's names put in the same words: the device's own tell them apart.
    if (vistos.contains(texto)) texto = origen;
    vistos.append(texto);
    m_cIdOrigen->addItem(texto);
    m_cIdOrigen->setItemData(m_cIdOrigen->count() - 1, origen, RolOrigen);
  }
  const QString guardado = LeerClaveReg(ClaveOrigen);
  // The choice falls through three steps: the stored source when loading, the one the device is
  // set to now, and then the first. A scanner with sources is therefore never left without one
  // selected.
  int indice = ConRegistro ? m_cIdOrigen->findData(guardado, RolOrigen) : -1;
  if (indice < 0) indice = m_cIdOrigen->findData(capacidades.OrigenActual, RolOrigen);
  if (indice < 0 && m_cIdOrigen->count() > 0) indice = 0;
  m_cIdOrigen->setCurrentIndex(indice);
}

void FOpciones::ElegirEscaner() {
  if (m_cargando) return;
  ScannerCapacidad(false);
}

void FOpciones::MostrarModelo() {
  const int i = m_cIdScanner->currentIndex();
  m_nModelo->setText(i >= 0 && i < m_fuentes.size() ? Modelo(m_fuentes.at(i)) : QString());
}

void FOpciones::Escoger() {
  const QString elegida = ElegirCarpeta(this, Traduccion.SustMen(304, 19));
  // Cancelling the browser gives an empty path, and the field keeps what it had.
  if (!elegida.isEmpty()) m_tDirImagen->setText(elegida);
}

void FOpciones::LlenarSoportes() {
  // The removable media the system sees, and any folder: none is needed, as a machine without
  // any has nowhere to put transfer files and still must be able to accept its options.
  m_driveSec->clear();
  m_driveSec->setEnabled(true);
  // Entry 0 means no medium, and Unidad() relies on it being first: index 0 is stored as
  // ValorSinOpciones, not as its caption.
  m_driveSec->addItem(Traduccion.SustMen(304, 29), 0);
  int optica = -1;
  for (const Soporte& s : ListarSoportes()) {
    AnadirSoporte(s);
    // With several optical drives the last one listed is kept. It is used only when no medium was
    // ever stored.
    if (s.Tipo == TipoSoporte::Optico) optica = m_driveSec->count() - 1;
  }
  const QString cdrom = LeerClaveReg(QStringLiteral("CDROM"));
  // Three cases: stored as none, or blank, selects entry 0; a stored root is looked up and added
  // if absent; "-1", nothing stored yet, proposes the optical drive if there is one and otherwise
  // none.
  if (cdrom == ValorSinOpciones || cdrom.trimmed().isEmpty()) {
    m_driveSec->setCurrentIndex(0);
  } else if (cdrom != QLatin1String("-1")) {
    ValorLista(m_driveSec, cdrom);
    if (m_driveSec->currentIndex() < 0) {
      // Chosen before and not mounted now (a stick taken out), or a folder: it stays chosen.
      Soporte s = DescribirSoporte(cdrom);
      // The root is kept exactly as stored, so accepting the dialog unchanged writes the same
      // value again. The label stored with it replaces whatever the description gave, since the
      // medium may not be there to be read.
      s.Raiz = cdrom;
      const QString etiqueta = LeerClaveReg(ClaveEtiquetaSoporte);
      if (etiqueta != QLatin1String("-1") && !etiqueta.isEmpty()) s.Etiqueta = etiqueta;
      AnadirSoporte(s);
      m_driveSec->setCurrentIndex(m_driveSec->count() - 1);
    }
  } else {
    m_driveSec->setCurrentIndex(optica >= 0 ? optica : 0);
  }
  AjustarLista(m_driveSec);
}

void FOpciones::AnadirSoporte(const Soporte& s) {
  m_driveSec->addItem(s.Raiz, int(m_driveSec->count()));
  const int i = m_driveSec->count() - 1;
  const QString tipo = s.Tipo == TipoSoporte::Optico      ? Traduccion.SustMen(304, 30)
                       : s.Tipo == TipoSoporte::Extraible ? Traduccion.SustMen(304, 31)
                                                          : Traduccion.SustMen(304, 32);
  const QString descripcion =
      s.Tipo == TipoSoporte::Carpeta ? tipo : s.Etiqueta + QStringLiteral(", ") + tipo;
  m_driveSec->setItemData(i, descripcion, RolModelo);
  m_driveSec->setItemData(i, s.Raiz + QStringLiteral("   (") + descripcion + QLatin1Char(')'),
                          Qt::ToolTipRole);
  // A plain folder has no label of its own, so an empty one is kept and later stored.
  m_driveSec->setItemData(i, s.Tipo == TipoSoporte::Carpeta ? QString() : s.Etiqueta,
                          RolEtiqueta);
}

void FOpciones::EscogerSoporte() {
  const QString elegida = ElegirCarpeta(this, Traduccion.SustMen(304, 33));
  if (elegida.isEmpty()) return;
  const QString raiz = PonerBarra(elegida);
  // The path is normalised by PonerBarra before searching, so a root chosen through the browser
  // selects its existing entry and is not added twice.
  ValorLista(m_driveSec, raiz);
  if (m_driveSec->currentIndex() >= 0) return;
  AnadirSoporte(DescribirSoporte(raiz));
  m_driveSec->setCurrentIndex(m_driveSec->count() - 1);
  AjustarLista(m_driveSec);
}

// All checks come before the first write, so a field left unfilled changes no setting. Each failed
// check shows its message, puts the focus on the field concerned and returns false.
bool FOpciones::GrabarInformacion() {
  // The medium may be none: it is no list that must be filled in.
  for (QComboBox* lista : {m_cIdScanner, m_cIdResoluciones, m_cIdTipoImg, m_cIdOrigen}) {
    if (lista->isEnabled() && lista->currentIndex() < 0) {
      ErrorOpcion(10);
      lista->setFocus();
      return false;
    }
  }
  const QString carpeta = m_tDirImagen->text();
  const bool servidor = bd::HayServidor();
  if (!servidor && carpeta.isEmpty()) {
    ErrorOpcion(20);
    m_tDirImagen->setFocus();
    return false;
  }
  // The folder field accepts the path of an existing folder or of an existing file. On a server
  // the field is disabled and neither this check nor the one for an empty path applies.
  if (!servidor && !ExisteCarpeta(carpeta) && !ExisteFichero(carpeta)) {
    ErrorOpcion(21);
    m_tDirImagen->setFocus();
    return false;
  }
  // Collected through the same accessors the dialog offers outside, which turn disabled lists and
  // the "none" medium into ValorSinOpciones. The label belongs to the medium written just before
  // it, so the two must change together; without a medium it is stored empty.
  QList<QPair<QString, QString>> valores = {
      {QStringLiteral("CDROM"), Unidad()},
      {ClaveEtiquetaSoporte, m_driveSec->currentIndex() > 0
                                 ? m_driveSec->currentData(RolEtiqueta).toString()
                                 : QString()},
      {QStringLiteral("TwainDev"), Escaner()},
      {QStringLiteral("TwainRes"), Resolucion()},
      {QStringLiteral("ImgTwain"), TipoImagen()},
      {ClaveOrigen, Origen()},
      {ClaveNucleosTexto, QString::number(m_sNucleos->value())},
  };
  // The folder of a file archive stays set for when the program is on files again.
  if (!servidor) valores.append({QStringLiteral("DirImagen"), carpeta});
  for (const auto& [nombre, valor] : valores) {
    // Keys are written in the order above, and the first one refused ends the loop.
    if (!GrabarClaveReg(nombre, valor)) {
      // A folder longer than the settings keep: said, and the dialog stays open.
      MostrarErrores();
      return false;
    }
  }
  return true;
}

void FOpciones::Aceptar() {
  // A refused save keeps the dialog open with the user's entries. The notice goes out after saving
  // because the number of cores is among the values just stored.
  if (!GrabarInformacion()) return;
  AvisarEncargos();  // the recognition takes the new number of cores now
  accept();
}

// Covers both entry 0 and no selection at all, as neither names a medium.
QString FOpciones::Unidad() const {
  if (m_driveSec->currentIndex() <= 0) return ValorSinOpciones;
  return ValorOpcion(m_driveSec, 0);
}
QString FOpciones::Escaner() const { return ValorOpcion(m_cIdScanner, 0); }
QString FOpciones::Resolucion() const { return ValorOpcion(m_cIdResoluciones, 0); }
// Mode 1 returns the code behind the caption, unlike the scanner and the resolution, which are
// stored by their text.
QString FOpciones::TipoImagen() const { return ValorOpcion(m_cIdTipoImg, 1); }
QString FOpciones::Origen() const {
  if (!m_cIdOrigen->isEnabled()) return ValorSinOpciones;
  // Taken from the role and not from the text, which may be a translated caption the device would
  // not recognise.
  return m_cIdOrigen->currentData(RolOrigen).toString();
}
QString FOpciones::CarpetaImagen() const { return m_tDirImagen->text(); }

void MostrarOpciones(QWidget* principal) {
  // A new dialog for each call, so settings, media and scanners are read again every time. exec
  // returns once the user has accepted or cancelled, and saving has already happened inside
  // Aceptar.
  FOpciones opciones(principal);
  opciones.exec();
}

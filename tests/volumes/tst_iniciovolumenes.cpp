// Starting a new series of image volumes, with the real questions and the real folder chooser
// answered as a user would.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include "app/ModuloMain.h"
#include "data/Contadores.h"
#include "base/Registro.h"
#include "platform/db/Conexion.h"
#include "support/Entorno.h"
#include "app/Utilidades.h"
#include "volumes/VolumenesImagen.h"

namespace {

// The default button of each message box, seen as it is shown.
class VigiaPorDefecto : public QObject {
 public:
  QList<QMessageBox::StandardButton> PorDefecto;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show) {
      if (auto* caja = qobject_cast<QMessageBox*>(o))
        PorDefecto.append(caja->standardButton(caja->defaultButton()));
    }
    return false;
  }
};

// Answers the folder chooser: the folder typed into its field, then accept or cancel.
RespuestasModales::Accion Carpeta(const QString& carpeta, bool aceptar) {
  return [carpeta, aceptar](QWidget* w) {
    auto* campo = w->findChild<QLineEdit*>(QStringLiteral("TDirImagen"));
    auto* boton = w->findChild<QPushButton*>(aceptar ? QStringLiteral("BAceptar")
                                                     : QStringLiteral("BCancelar"));
    if (!campo || !boton) {
      w->close();
      return;
    }
    campo->setText(carpeta);
    boton->click();
  };
}

// Everything the initialisation may change, to compare before and after.
struct Estado {
  qlonglong Documentos = -1;
  QString Iniciada, Numero, DirImagen;
  QStringList Contadores;
  QStringList Ficheros;  // name and digest of each file of the image folders

  bool operator==(const Estado&) const = default;
};

QString Describir(const Estado& e) {
  return QStringLiteral("docs=%1 1000=%2 1001=%3 dir=%4 cont=[%5] fich=[%6]")
      .arg(e.Documentos)
      .arg(e.Iniciada, e.Numero, e.DirImagen, e.Contadores.join(u','), e.Ficheros.join(u','));
}

}  // namespace

class TstInicioVolumenes : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void iniciar_data();
  void iniciar();
  void cancelar_data();
  void cancelar();
  void falloAlCrearElVolumenCero();

 private:
  void Preparar(bool iniciada, int documentos);
  Estado Foto() const;
  QStringList Preguntas(bool iniciada, int documentos) const;

  std::unique_ptr<EntornoPrueba> m_entorno;
  std::unique_ptr<RespuestasModales> m_cajas;
  std::unique_ptr<VigiaPorDefecto> m_vigia;
  QString m_anterior, m_nueva;
};

void TstInicioVolumenes::init() {
  m_entorno = std::make_unique<EntornoPrueba>(0);
  QVERIFY(m_entorno->CrearBaseDatos());
  m_anterior = m_entorno->Carpeta() + QStringLiteral("/anterior");
  m_nueva = m_entorno->Carpeta() + QStringLiteral("/nueva");
  QVERIFY(QDir().mkpath(m_anterior));
  QVERIFY(QDir().mkpath(m_nueva));
  m_cajas = std::make_unique<RespuestasModales>();
  m_vigia = std::make_unique<VigiaPorDefecto>();
  qApp->installEventFilter(m_vigia.get());
}

void TstInicioVolumenes::cleanup() {
  qApp->removeEventFilter(m_vigia.get());
  m_vigia.reset();
  m_cajas.reset();
  m_entorno.reset();
}

// A main database in the state given: a series started in m_anterior (volumes 0 and 2, the
// second current) or a new database; some documents; counters for documents and categories.
void TstInicioVolumenes::Preparar(bool iniciada, int documentos) {
  QVERIFY(GrabarClaveReg(QStringLiteral("DirImagen"), PonerBarra(m_anterior)));
  if (iniciada) {
    QVERIFY(CrearVolumenImagen(PonerBarra(m_anterior) + NombreVolumen(0)));
    QVERIFY(CrearVolumenImagen(PonerBarra(m_anterior) + NombreVolumen(2)));
    QFile imagen(m_entorno->Carpeta() + QStringLiteral("/img.jpg"));
    QVERIFY(imagen.open(QIODevice::WriteOnly));
    imagen.write(QByteArray(5000, 'x'));
    imagen.close();
    QString nombre;
    QVERIFY(GrabarParametro(1001, QStringLiteral("0")));
    QVERIFY(GrabarImagen(QStringLiteral("1"), nombre, true, imagen.fileName()));
    QVERIFY(GrabarParametro(1001, QStringLiteral("2")));
    QVERIFY(GrabarParametro(1000, QStringLiteral("1")));
  }
  for (int i = 1; i <= documentos; ++i)
    QVERIFY(Conexion.Ejecutar(
        QStringLiteral("insert into documentos(iddocumento, descripcion, basedocumento) "
                       "values (?, ?, ?)"),
        {i, QStringLiteral("DOCUMENT %1").arg(i), NombreVolumen(0)}));
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral("insert into contadores(nomtabla, contador) values ('Documentos', 57)")));
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral("insert into contadores(nomtabla, contador) values ('Categorias', 9)")));
}

Estado TstInicioVolumenes::Foto() const {
  Estado e;
  e.Documentos = Conexion.Escalar(QStringLiteral("select count(*) from documentos")).toLongLong();
  e.Iniciada = LeerParametro(1000);
  e.Numero = LeerParametro(1001);
  e.DirImagen = LeerClaveReg(QStringLiteral("DirImagen"));
  bd::Consulta c = Conexion.Seleccionar(
      QStringLiteral("select nomtabla, contador from contadores order by nomtabla"));
  for (; c.Valida() && !c.Fin(); c.Siguiente())
    e.Contadores.append(c.Valor(0).toString() + u'=' + c.Valor(1).toString());
  for (const QString& carpeta : {m_anterior, m_nueva}) {
    const QDir dir(carpeta);
    for (const QString& nombre : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
      QFile f(dir.filePath(nombre));
      QByteArray resumen = "?";
      if (f.open(QIODevice::ReadOnly))
        resumen = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
      e.Ficheros.append(dir.dirName() + u'/' + nombre + u':' + QString::fromLatin1(resumen));
    }
  }
  return e;
}

// The questions asked, in order, for the state.
QStringList TstInicioVolumenes::Preguntas(bool iniciada, int documentos) const {
  QStringList p;
  if (iniciada) p.append(Traduccion.SustMen(0, 6));
  if (documentos > 0) p.append(Traduccion.SustMen(0, 8));
  return p;
}

void TstInicioVolumenes::iniciar_data() {
  QTest::addColumn<bool>("iniciada");
  QTest::addColumn<int>("documentos");
  QTest::addColumn<bool>("mismaCarpeta");
  QTest::newRow("primer arranque") << false << 0 << false;
  QTest::newRow("de nuevo con documentos") << true << 3 << false;
  QTest::newRow("de nuevo en la misma carpeta") << true << 3 << true;
  QTest::newRow("de nuevo sin documentos") << true << 0 << false;
  QTest::newRow("sin iniciar con documentos") << false << 2 << false;
}

void TstInicioVolumenes::iniciar() {
  QFETCH(bool, iniciada);
  QFETCH(int, documentos);
  QFETCH(bool, mismaCarpeta);
  Preparar(iniciada, documentos);
  if (QTest::currentTestFailed()) return;
  const QString destino = mismaCarpeta ? m_anterior : m_nueva;
  const QStringList preguntas = Preguntas(iniciada, documentos);
  for (int i = 0; i < preguntas.size(); ++i) m_cajas->Boton(QMessageBox::Yes);
  m_cajas->Dialogo(Carpeta(destino, true));
  m_cajas->Boton(QMessageBox::Ok);

  IniciarVolumenes(iniciada ? 0 : -1);

  const auto& vistas = m_cajas->Vistas();
  QCOMPARE(vistas.size(), preguntas.size() + 2);
  for (int i = 0; i < preguntas.size(); ++i) {
    QCOMPARE(vistas.at(i).Texto, preguntas.at(i));
    QCOMPARE(vistas.at(i).Titulo, QStringLiteral("Pregunta"));
    QCOMPARE(vistas.at(i).Icono, QMessageBox::Question);
    // "Continue?" after a started series defaults to No; "delete the documents?" to Yes.
    const bool primera = iniciada && i == 0;
    QCOMPARE(m_vigia->PorDefecto.at(i), primera ? QMessageBox::No : QMessageBox::Yes);
  }
  QCOMPARE(vistas.at(preguntas.size()).Clase, QStringLiteral("SelDirImagen"));
  const CajaVista& fin = vistas.last();
  QCOMPARE(fin.Texto, QStringLiteral("Inicialitzada la base de dades de documents"));
  QCOMPARE(fin.Titulo, QStringLiteral("Fi Procès"));
  QCOMPARE(fin.Icono, QMessageBox::Information);

  const Estado e = Foto();
  QCOMPARE(e.Documentos, 0);
  QCOMPARE(e.Iniciada, QStringLiteral("1"));
  QCOMPARE(e.Numero, QStringLiteral("0"));
  QCOMPARE(e.DirImagen, PonerBarra(destino));
  QCOMPARE(e.Contadores, QStringList{QStringLiteral("Categorias=9")});
  // One file for volume 0 in the folder: an older "Imagen0.mdb" has been replaced.
  static const QRegularExpression volumenCero(QStringLiteral("^imagen0\\.mdb$"),
                                              QRegularExpression::CaseInsensitiveOption);
  QCOMPARE(QDir(destino).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter(volumenCero),
           QStringList{QStringLiteral("imagen0.mdb")});
  // Volumes above 0 of the earlier series stay where they were.
  QCOMPARE(QFile::exists(PonerBarra(m_anterior) + NombreVolumen(2)), iniciada);

  // The series starts again: the first new document's image goes into volume 0, which is
  // empty until then.
  QFile imagen(m_entorno->Carpeta() + QStringLiteral("/nueva.jpg"));
  QVERIFY(imagen.open(QIODevice::WriteOnly));
  imagen.write(QByteArray(700, 'n'));
  imagen.close();
  QVERIFY(!LoadImagen(QStringLiteral("1"), PonerBarra(destino) + NombreVolumen(0), true, nullptr));
  QString nombre;
  QVERIFY(GrabarImagen(QStringLiteral("1"), nombre, true, imagen.fileName()));
  QCOMPARE(nombre, NombreVolumen(0));
  QVERIFY(LoadImagen(QStringLiteral("1"), PonerBarra(destino) + QStringLiteral("imagen0.mdb"), true,
                     nullptr));
  QCOMPARE(QFileInfo(FicheroImgTemp).size(), 700);
  QCOMPARE(m_cajas->Pendientes(), 0);
}

void TstInicioVolumenes::cancelar_data() {
  QTest::addColumn<bool>("iniciada");
  QTest::addColumn<int>("documentos");
  QTest::addColumn<int>("paso");  // 0 and 1 the questions, 2 the folder chooser
  QTest::newRow("no a continuar") << true << 3 << 0;
  QTest::newRow("no a borrar los documentos") << true << 3 << 1;
  QTest::newRow("cancelar la carpeta") << true << 3 << 2;
  QTest::newRow("primer arranque, cancelar la carpeta") << false << 0 << 2;
  QTest::newRow("sin iniciar, no a borrar los documentos") << false << 2 << 1;
}

// Each way out before the folder is accepted leaves the archive, the settings and the volumes
// exactly as they were.
void TstInicioVolumenes::cancelar() {
  QFETCH(bool, iniciada);
  QFETCH(int, documentos);
  QFETCH(int, paso);
  Preparar(iniciada, documentos);
  if (QTest::currentTestFailed()) return;
  const Estado antes = Foto();
  const QStringList preguntas = Preguntas(iniciada, documentos);
  const int respondidas = paso < 2
                              ? int(preguntas.indexOf(Traduccion.SustMen(0, paso == 0 ? 6 : 8)))
                              : int(preguntas.size());
  QVERIFY(respondidas >= 0);
  for (int i = 0; i < respondidas; ++i) m_cajas->Boton(QMessageBox::Yes);
  if (paso < 2) {
    m_cajas->Boton(QMessageBox::No);
  } else {
    // The folder typed before cancelling exists: a chooser that kept it anyway would show.
    m_cajas->Dialogo(Carpeta(m_nueva, false));
    m_cajas->Boton(QMessageBox::Ok);
  }

  IniciarVolumenes(0);

  QCOMPARE(m_cajas->Pendientes(), 0);
  const auto& vistas = m_cajas->Vistas();
  if (paso < 2) {
    QCOMPARE(vistas.size(), respondidas + 1);
    QCOMPARE(vistas.last().Texto, preguntas.at(respondidas));
  } else {
    QCOMPARE(vistas.size(), respondidas + 2);
    QCOMPARE(vistas.at(respondidas).Clase, QStringLiteral("SelDirImagen"));
    QCOMPARE(vistas.last().Texto, QStringLiteral("Procès abortat"));
    QCOMPARE(vistas.last().Titulo, QStringLiteral("Fi Procès"));
    QCOMPARE(vistas.last().Icono, QMessageBox::Information);
  }
  const Estado despues = Foto();
  QVERIFY2(despues == antes,
           qPrintable(Describir(antes) + QStringLiteral(" / ") + Describir(despues)));
}

// Volume 0 cannot be created: the documents are gone, the series stays uninitialised so the
// next start tries again, and the user is told.
void TstInicioVolumenes::falloAlCrearElVolumenCero() {
  Preparar(false, 2);
  if (QTest::currentTestFailed()) return;
  QVERIFY(QDir().mkpath(PonerBarra(m_nueva) + QStringLiteral("imagen0.mdb")));
  m_cajas->Boton(QMessageBox::Yes);
  m_cajas->Dialogo(Carpeta(m_nueva, true));
  m_cajas->Boton(QMessageBox::Ok);  // the report of the failure
  m_cajas->Boton(QMessageBox::Ok);  // "Error al crear el fitxer .mdb"

  IniciarVolumenes(-1);

  QCOMPARE(m_cajas->Pendientes(), 0);
  const CajaVista& ultima = m_cajas->Vistas().last();
  QCOMPARE(ultima.Texto, QStringLiteral("Error al crear el fitxer .mdb"));
  QCOMPARE(ultima.Titulo, QStringLiteral("Error"));
  QCOMPARE(ultima.Icono, QMessageBox::Critical);
  QVERIFY(m_cajas->Vistas().at(2).Texto.contains(QStringLiteral("imagen0.mdb")));
  const Estado e = Foto();
  QCOMPARE(e.Documentos, 0);
  QCOMPARE(e.Iniciada, QStringLiteral("0"));
  QVERIFY(e.Contadores.contains(QStringLiteral("Documentos=57")));
}

QTEST_MAIN(TstInicioVolumenes)
#include "tst_iniciovolumenes.moc"

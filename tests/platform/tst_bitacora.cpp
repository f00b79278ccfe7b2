// The log file: lines of the program's categories with their level and category, the toolkit's
// own debug messages left out, and the rotation at the bound: the file starts again before it
// would grow past it, the earlier ones move up a number and the oldest beyond the count goes.

#include <QTemporaryDir>
#include <QtTest>

#include "platform/Bitacora.h"

namespace {

Q_LOGGING_CATEGORY(lcAjena, "otra.cosa")

QByteArray Leer(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TstBitacora : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { CerrarBitacora(); }

  void lineas() {
    QTemporaryDir dir;
    const QString carpeta = dir.filePath(QStringLiteral("logs"));
    QVERIFY(AbrirBitacora(carpeta));
    qCInfo(lcBd) << "opened in" << 12 << "ms";
    qCDebug(lcBd) << "a detail nobody asked for";
    qCDebug(lcAjena) << "the toolkit's own detail";
    qCWarning(lcAjena) << "the toolkit's own warning";
    CerrarBitacora();
    const QString ruta = QDir(carpeta).filePath(NombreBitacora());
    const QByteArray texto = Leer(ruta);
    QVERIFY(texto.contains(" info karvolenta.db ["));
    QVERIFY(texto.contains("] opened in 12 ms\n"));
    QVERIFY(!texto.contains("a detail nobody asked for"));
    QVERIFY(!texto.contains("the toolkit's own detail"));
    QVERIFY(texto.contains(" warning otra.cosa ["));
    // The user's alone.
    QCOMPARE(QFile::permissions(ruta) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
  }

  void detallada() {
    QTemporaryDir dir;
    OpcionesBitacora opciones;
    opciones.Detallada = true;
    QVERIFY(AbrirBitacora(dir.path(), opciones));
    qCDebug(lcReconocimiento) << "page 1 in 40 ms";
    CerrarBitacora();
    QVERIFY(Leer(dir.filePath(NombreBitacora())).contains(" debug karvolenta.recognition ["));
  }

  void rotacion() {
    QTemporaryDir dir;
    OpcionesBitacora opciones;
    opciones.BytesMaximos = 4096;
    opciones.Anteriores = 2;
    QVERIFY(AbrirBitacora(dir.path(), opciones));
    const QString relleno(100, QLatin1Char('x'));
    for (int i = 0; i < 200; ++i) qCInfo(lcVolumenes).noquote() << "line" << i << relleno;
    CerrarBitacora();
    const QString base = dir.filePath(NombreBitacora());
    for (const QString& ruta : {base, base + QStringLiteral(".1"), base + QStringLiteral(".2")}) {
      QVERIFY2(QFileInfo::exists(ruta), qPrintable(ruta));
      QVERIFY(QFileInfo(ruta).size() <= opciones.BytesMaximos);
    }
    QVERIFY(!QFileInfo::exists(base + QStringLiteral(".3")));
    // The newest lines in the file itself, the ones before them in .1.
    QVERIFY(Leer(base).contains("line 199 "));
    QVERIFY(!Leer(base + QStringLiteral(".1")).contains("line 199 "));
    QVERIFY(Leer(base + QStringLiteral(".1")).size() > 3000);
  }
};

QTEST_GUILESS_MAIN(TstBitacora)
#include "tst_bitacora.moc"

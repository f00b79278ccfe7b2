// The document query's window can be made larger than its designed size, and its grid grows
// with it: the room goes to the descriptions.

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QtTest>

#include "app/Principal.h"
#include "search/ConsDocumentos.h"
#include "support/Entorno.h"

class TstConsDocumentosTamano : public QObject {
  Q_OBJECT
 private slots:
  void creceConLaVentana() {
    EntornoPrueba entorno{0};
    QVERIFY(entorno.CrearBaseDatos());
    Principal p;
    p.resize(1280, 1024);
    p.show();
    p.AccionMenu(102);
    QMdiSubWindow* sub = p.Area()->activeSubWindow();
    QVERIFY(sub);
    auto* consulta = qobject_cast<ConsDocumentos*>(sub->widget());
    QVERIFY(consulta);
    QTableView* rejilla = consulta->Rejilla();
    const QSize antes = sub->size();
    QVERIFY(consulta->maximumSize() != consulta->minimumSize());
    QVERIFY(sub->windowFlags() & Qt::WindowMaximizeButtonHint);
    const int descripcion = rejilla->columnWidth(5);
    const int lineas = rejilla->height();
    sub->resize(antes + QSize(200, 150));
    QTRY_VERIFY(rejilla->columnWidth(5) >= descripcion + 150);
    QVERIFY(rejilla->height() >= lineas + 100);
    // Not smaller than designed.
    sub->resize(antes - QSize(200, 150));
    QTRY_VERIFY(consulta->width() >= consulta->minimumWidth());
    QVERIFY(rejilla->columnWidth(5) >= descripcion);
  }
};

QTEST_MAIN(TstConsDocumentosTamano)
#include "tst_consdocumentostamano.moc"

/*
 * Short helpers over the shared Conexion, which must already be open: two insert a row, the others
 * read one value back with Escalar.
 */
#pragma once
// The categories table of a test archive, as the maintenance tests fill and read it back.

#include <QString>
#include <QVariant>
#include <QtTest>

#include "base/Estado.h"

inline void Insertar(qint32 id, const QString& nombre, qint32 usuario = 0) {
  // A failed QVERIFY returns from this helper only; the calling test is marked failed but runs on.
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral("insert into Categorias (IdCategoria, Nombre, Usuario) values (?, ?, ?)"),
      {id, nombre, usuario}));
}

inline void PonerContador(qint32 siguiente) {
  QVERIFY(Conexion.Ejecutar(
      QStringLiteral("insert into Contadores (NomTabla, Contador) values ('Categorias', ?)"),
      {siguiente}));
}

inline QVariant Contador() {
  return Conexion.Escalar(
      QStringLiteral("select Contador from Contadores where NomTabla = 'Categorias'"));
}

inline QVariant Guardado(qint32 id, const QString& campo = QStringLiteral("Nombre")) {
  // A column name cannot be a bound parameter, so arg puts it into the statement; the id is bound.
  return Conexion.Escalar(
      QStringLiteral("select %1 from Categorias where IdCategoria = ?").arg(campo), {id});
}

inline qlonglong Filas(const QString& tabla = QStringLiteral("Categorias")) {
  return Conexion.Escalar(QStringLiteral("select count(*) from ") + tabla).toLongLong();
}

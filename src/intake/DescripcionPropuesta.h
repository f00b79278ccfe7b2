#pragma once
// A description proposed for a document from its text: who sends it when the text says so
// ("De:", "Remitent:", "Remitente:", "Emisor:", "From:"), otherwise its first meaningful line
// (the letterhead or the title), in capitals as the document screen keeps descriptions, cut
// to the description's field.

#include <QString>

// Characters of the description field of a document.
constexpr int LargoDescripcion = 150;

// "" when the text has no line worth proposing.
QString DescripcionTexto(const QString& texto);

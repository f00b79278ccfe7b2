#pragma once
// The scanner and storage options.

class QWidget;

// Shows the options screen modally over the main window.
void MostrarOpciones(QWidget* principal);

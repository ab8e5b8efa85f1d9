"""A small GTK program in front of ravoQT during the desktop tests: the program whose selection
a capture copies.

  programa_teste.py texto TEXTO   a text view holding TEXTO, all of it selected
  programa_teste.py html HTML     Ctrl+C puts HTML on the clipboard as text/html (served by xclip)
  programa_teste.py vazio         a text view with nothing selected
  programa_teste.py lento TEXTO   as texto, but its Ctrl+C copies only 1.5 s later (a busy program)

With PROGRAMA_TESTE_ATALHO set to a command line, Super+Z in its window starts that command the way
a desktop starts its shortcut's command: with a startup id, which a Wayland compositor takes as
the token that lets the started program's window come forward (xdg-activation). Prints "lancado".

Prints "pronto" once its window has the focus, and "copiado" at each Ctrl+C once the copy is on
the clipboard.
In "texto" mode each line read from standard input (tabs and line breaks written as \\t and \\n)
replaces the text, all of it selected again.
"""

import os
import subprocess
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402

servidores = []


def servir_html(html):
    for anterior in servidores:
        anterior.kill()
    servidores.clear()
    xclip = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "text/html", "-i"],
                             stdin=subprocess.PIPE)
    xclip.stdin.write(html.encode("utf-8"))
    xclip.stdin.close()
    servidores.append(xclip)


def main():
    modo = sys.argv[1]
    conteudo = sys.argv[2] if len(sys.argv) > 2 else ""
    janela = Gtk.Window(title="programa de teste")
    janela.set_default_size(400, 200)
    vista = Gtk.TextView()
    com_texto = modo in ("texto", "lento")
    vista.get_buffer().set_text(conteudo if com_texto else "nada para copiar aqui")
    janela.add(vista)

    atalho = os.environ.get("PROGRAMA_TESTE_ATALHO")

    def ao_tecla(_widget, evento):
        carregou_c = evento.keyval in (Gdk.KEY_c, Gdk.KEY_C)
        if atalho and evento.keyval in (Gdk.KEY_z, Gdk.KEY_Z) and \
                evento.state & (Gdk.ModifierType.SUPER_MASK | Gdk.ModifierType.MOD4_MASK):
            comando = Gio.AppInfo.create_from_commandline(
                atalho, None, Gio.AppInfoCreateFlags.SUPPORTS_STARTUP_NOTIFICATION)
            comando.launch([], Gdk.Display.get_default().get_app_launch_context())
            print("lancado", flush=True)
            return True
        if modo == "html" and carregou_c and evento.state & Gdk.ModifierType.CONTROL_MASK:
            servir_html(conteudo)
            print("copiado", flush=True)
            return True
        if modo == "lento" and carregou_c and evento.state & Gdk.ModifierType.CONTROL_MASK:
            GLib.timeout_add(1500, copiar_tarde)
            return True
        if modo == "texto" and carregou_c and evento.state & Gdk.ModifierType.CONTROL_MASK:
            # All of it still selected, whatever a compositor did to the selection meanwhile;
            # the view copies, and "copiado" follows once the clipboard is ours.
            buffer = vista.get_buffer()
            buffer.select_range(buffer.get_start_iter(), buffer.get_end_iter())
            copias.append(True)
        return False

    copias = []

    def ao_dono(*_args):
        if copias:
            copias.clear()
            print("copiado", flush=True)

    Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).connect("owner-change", ao_dono)

    def copiar_tarde():
        vista.get_buffer().copy_clipboard(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD))
        print("copiado", flush=True)
        return False

    janela.connect("key-press-event", ao_tecla)
    janela.connect("destroy", Gtk.main_quit)
    janela.show_all()
    vista.grab_focus()
    if com_texto:
        buffer = vista.get_buffer()
        buffer.select_range(buffer.get_start_iter(), buffer.get_end_iter())

    def ao_linha(canal, _condicao):
        linha = canal.readline()
        if not linha:
            return False
        buffer = vista.get_buffer()
        buffer.set_text(linha.rstrip("\n").replace("\\t", "\t").replace("\\n", "\n"))
        buffer.select_range(buffer.get_start_iter(), buffer.get_end_iter())
        print("trocado", flush=True)
        return True

    if com_texto and not sys.stdin.isatty():
        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                          GLib.IOCondition.IN | GLib.IOCondition.HUP, ao_linha)

    def ao_foco(*_args):
        if not avisado:
            avisado.append(True)
            # Selected again now that the window has the focus: a compositor may refuse a
            # selection made before (KWin takes it back, Mutter takes the primary selection back
            # while the window first maps, and GTK then clears it).
            if com_texto:
                buffer = vista.get_buffer()
                buffer.select_range(buffer.get_start_iter(), buffer.get_end_iter())
            print("pronto", flush=True)
        return False

    avisado = []

    janela.connect("focus-in-event", ao_foco)
    janela.present()
    try:
        Gtk.main()
    finally:
        for servidor in servidores:
            servidor.kill()


if __name__ == "__main__":
    GLib.set_prgname("programa_teste")
    main()

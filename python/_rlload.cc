// _rlload.cc -- the compiled part of the Python module rlload: the reading API's recording as
// a small low-level class (paths and texts as bytes, values straight into NumPy arrays with the
// GIL released), an exception of rlload.Error's family for every refusal, the log setting,
// the description of a file, and a worker's SIGTERM. The friendly layer (names, slices, repr,
// docstrings, the exception classes, convert_many, plot) is Python, in the rlload package.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "rlload/rlload.hpp"

namespace py = pybind11;

namespace {

PyObject *error_type = nullptr;
// Makes the exception of an error from its kind, message and errno: the package's function,
// which picks the class (rlload.Error, or one that is also FileNotFoundError, ...). Held for
// the life of the process, past the interpreter's own end.
PyObject *error_factory = nullptr;

void set_error(const rlload::error &e)
{
    PyObject *msg = PyUnicode_DecodeFSDefault(e.what());
    if (msg == nullptr)
        return;
    if (error_factory == nullptr) {
        PyErr_SetObject(error_type, msg);
        Py_DECREF(msg);
        return;
    }
    PyObject *exc = PyObject_CallFunction(error_factory, "iOi", (int)e.kind(), msg, e.os_error());
    Py_DECREF(msg);
    if (exc == nullptr)
        return;
    PyErr_SetObject((PyObject *)Py_TYPE(exc), exc);
    Py_DECREF(exc);
}

// Texts from the file are 8-bit with no encoding of their own; Latin-1 keeps every byte.
py::str text(const std::string &s)
{
    PyObject *o = PyUnicode_DecodeLatin1(s.data(), (Py_ssize_t)s.size(), nullptr);
    if (o == nullptr)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(o);
}

std::string bytes_of(const py::bytes &b)
{
    return std::string(b);
}

// The log of set_log when it is a file: opened for appending, as -logfile opens it.
FILE *log_file = nullptr;

void set_log(py::object path, int level, bool to_stderr)
{
    FILE *fp = nullptr;
    if (to_stderr) {
        fp = stderr;
    } else if (!path.is_none()) {
        std::string name = bytes_of(path.cast<py::bytes>());
        fp = fopen(name.c_str(), "a");
        if (fp == nullptr)
            throw rlload::error("Could not open log file " + name, rlload::kind_of_errno(errno), errno);
    }
    rlload::set_log(fp, level);
    if (log_file)
        fclose(log_file);
    log_file = fp != stderr ? fp : nullptr;
}

py::array_t<float> new_array(int64_t rows, size_t cols)
{
    return py::array_t<float>({(py::ssize_t)rows, (py::ssize_t)cols});
}

struct Recording {
    rlload::recording rec;

    Recording(const py::bytes &path, const std::vector<int> &cols) : rec(open(bytes_of(path), cols)) {}

    static rlload::recording open(const std::string &path, const std::vector<int> &cols)
    {
        py::gil_scoped_release nogil;
        return rlload::recording::open(path, cols);
    }

    py::list names() const
    {
        py::list l;
        for (int j = 1; j <= rec.ncol(); j++)
            l.append(text(rec.column_name(j)));
        return l;
    }

    py::dict header() const
    {
        return header_dict(rec.header());
    }

    static py::dict header_dict(const rlload::header_info &h)
    {
        py::list cols, items, lines;
        for (const rlload::column_info &c : h.columns)
            cols.append(py::dict(py::arg("name") = text(c.name), py::arg("type") = c.type, py::arg("f1") = c.f1,
                                 py::arg("o1") = c.o1, py::arg("f2") = c.f2, py::arg("o2") = c.o2,
                                 py::arg("extra1") = c.extra1, py::arg("extra2") = c.extra2));
        for (const rlload::item_info &it : h.items)
            items.append(py::dict(py::arg("code") = it.code, py::arg("f1") = it.f1, py::arg("o1") = it.o1,
                                  py::arg("f2") = it.f2, py::arg("o2") = it.o2, py::arg("name") = text(it.name)));
        for (const std::string &l : h.lines)
            lines.append(text(l));
        return py::dict(py::arg("format") = h.format, py::arg("title") = text(h.title),
                        py::arg("label") = text(h.label), py::arg("param1") = h.param1,
                        py::arg("param2") = h.param2, py::arg("nrow") = h.nrow,
                        py::arg("data_offset") = h.data_offset, py::arg("columns") = cols,
                        py::arg("lines") = lines, py::arg("nsd") = h.nsd, py::arg("items") = items);
    }

    // The status data as four arrays: rows, x columns, markers, and the items (blocks x nsd).
    py::tuple status() const
    {
        const std::vector<rlload::status_block> &st = rec.status();
        const rlload::header_info &h = rec.header();
        size_t nsd = h.nsd > 0 ? (size_t)h.nsd : 0;
        py::array_t<int64_t> row((py::ssize_t)st.size());
        py::array_t<int32_t> xcol((py::ssize_t)st.size());
        py::array_t<float> marker((py::ssize_t)st.size());
        py::array_t<float> items({(py::ssize_t)st.size(), (py::ssize_t)nsd});
        auto r = row.mutable_unchecked<1>();
        auto x = xcol.mutable_unchecked<1>();
        auto m = marker.mutable_unchecked<1>();
        auto it = items.mutable_unchecked<2>();
        for (size_t i = 0; i < st.size(); i++) {
            r((py::ssize_t)i) = st[i].row;
            x((py::ssize_t)i) = st[i].xcol;
            m((py::ssize_t)i) = st[i].marker;
            for (size_t q = 0; q < nsd; q++)
                it((py::ssize_t)i, (py::ssize_t)q) = q < st[i].items.size() ? st[i].items[q] : 0.0f;
        }
        return py::make_tuple(row, xcol, marker, items);
    }

    py::array_t<int64_t> sweeps() const
    {
        const std::vector<int64_t> &s = rec.sweeps();
        py::array_t<int64_t> a((py::ssize_t)s.size());
        std::copy(s.begin(), s.end(), a.mutable_data());
        return a;
    }

    py::array_t<float> read_rows(const std::vector<int> &cols, int64_t first, int64_t count) const
    {
        py::array_t<float> a = new_array(count > 0 ? count : 0, cols.size());
        float *out = a.mutable_data();
        {
            py::gil_scoped_release nogil;
            rec.read_rows(cols, first, count, out);
        }
        return a;
    }

    py::array_t<float> read_sweeps(const std::vector<int> &cols, const std::vector<int> &sweeps) const
    {
        int64_t n = rec.sweep_rows(sweeps);
        py::array_t<float> a = new_array(n, cols.size());
        float *out = a.mutable_data();
        {
            py::gil_scoped_release nogil;
            rec.read_sweeps(cols, sweeps, out);
        }
        return a;
    }

    static rlload::text_options text_options_of(const std::vector<int> &cols, const std::vector<int> &sweeps,
                                                py::object delim, bool blankdel, const py::bytes &sep, int sditem)
    {
        rlload::text_options o;
        o.columns = cols;
        o.sweeps = sweeps;
        o.has_delim = !delim.is_none();
        if (o.has_delim)
            o.delim = bytes_of(delim.cast<py::bytes>());
        o.blankdel = blankdel;
        o.sep = bytes_of(sep);
        o.sditem = sditem;
        return o;
    }

    void write_text(const py::bytes &path, const std::vector<int> &cols, const std::vector<int> &sweeps,
                    py::object delim, bool blankdel, const py::bytes &sep, int sditem) const
    {
        rlload::text_options o = text_options_of(cols, sweeps, delim, blankdel, sep, sditem);
        std::string p = bytes_of(path);
        py::gil_scoped_release nogil;
        rec.write_text(p, o);
    }

    std::vector<std::string> text_warnings(const std::vector<int> &cols, const std::vector<int> &sweeps,
                                           py::object delim, bool blankdel, const py::bytes &sep, int sditem) const
    {
        return rec.text_warnings(text_options_of(cols, sweeps, delim, blankdel, sep, sditem));
    }

    py::bytes write_rl(const py::bytes &name, const std::vector<int> &cols, bool over) const
    {
        rlload::rl_options o;
        o.columns = cols;
        o.over = over;
        std::string n = bytes_of(name), written;
        {
            py::gil_scoped_release nogil;
            written = rec.write_rl(n, o);
        }
        return py::bytes(written);
    }

    void write_sdlist(const py::bytes &path, bool over) const
    {
        std::string p = bytes_of(path);
        py::gil_scoped_release nogil;
        rec.write_sdlist(p, over);
    }

    void write_header(const py::bytes &path) const
    {
        std::string p = bytes_of(path);
        py::gil_scoped_release nogil;
        rec.write_header(p);
    }
};

} // namespace

PYBIND11_MODULE(_rlload, m)
{
    m.doc() = "The compiled part of rlload; use the rlload package.";

    error_type = PyErr_NewExceptionWithDoc(
        "rlload.Error",
        "A refusal of rlload: a damaged or missing file, a column or sweep that is not there, a file that\n"
        "would be replaced without over=True. The message is the text the rlload command line writes\n"
        "for the same error.",
        PyExc_Exception, nullptr);
    if (error_type == nullptr)
        throw py::error_already_set();
    m.attr("Error") = py::handle(error_type);
    // Messages name files: their bytes come back as the file system's names do.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const rlload::error &e) {
            set_error(e);
        }
    });
    m.def("_set_error_factory", [](py::object f) {
        Py_XDECREF(error_factory);
        error_factory = f.inc_ref().ptr();
    });

    py::class_<Recording>(m, "Recording")
        .def(py::init<const py::bytes &, const std::vector<int> &>(), py::arg("path"), py::arg("cols"))
        .def_property_readonly("ncol", [](const Recording &r) { return r.rec.ncol(); })
        .def_property_readonly("nrow", [](const Recording &r) { return r.rec.nrow(); })
        .def_property_readonly("nsweeps", [](const Recording &r) { return r.rec.nsweeps(); })
        .def_property_readonly("file_columns", [](const Recording &r) { return r.rec.file_columns(); })
        .def("close", [](Recording &r) { r.rec.close(); }, py::call_guard<py::gil_scoped_release>())
        .def_property_readonly("closed", [](const Recording &r) { return r.rec.closed(); })
        .def("names", &Recording::names)
        .def("header", &Recording::header)
        .def("status", &Recording::status)
        .def("sweeps", &Recording::sweeps)
        .def("sweep_rows", [](const Recording &r, const std::vector<int> &s) { return r.rec.sweep_rows(s); })
        .def("read_rows", &Recording::read_rows)
        .def("read_sweeps", &Recording::read_sweeps)
        .def("write_text", &Recording::write_text)
        .def("text_warnings", &Recording::text_warnings)
        .def("write_rl", &Recording::write_rl)
        .def("write_sdlist", &Recording::write_sdlist)
        .def("write_header", &Recording::write_header);

    m.def("read_header", [](const py::bytes &path) {
        std::string p = bytes_of(path);
        rlload::header_info h;
        {
            py::gil_scoped_release nogil;
            h = rlload::recording::read_header(p);
        }
        return Recording::header_dict(h);
    });
    m.def("list_numbers", &rlload::list_numbers, py::arg("text"), py::arg("sweeps") = false,
          py::call_guard<py::gil_scoped_release>());
    // A fork while another thread is inside a run would copy the engine's state half made;
    // the package holds the lock across every fork (os.register_at_fork).
    m.def("_hold_engine", [](bool take) {
        if (take) {
            py::gil_scoped_release nogil; // a run that is on its way out may need the GIL back
            rlload::hold_engine(true);
        } else {
            rlload::hold_engine(false);
        }
    });
    m.def("set_log", &set_log, py::arg("path"), py::arg("level"), py::arg("to_stderr"));
    m.def(
        "describe",
        [](const py::bytes &path, bool json) -> py::str {
            std::string p = bytes_of(path), d;
            {
                py::gil_scoped_release nogil;
                d = rlload::describe(p, json);
            }
            // JSON is UTF-8 already; the text holds the file's own bytes.
            return json ? py::str(d) : text(d);
        },
        py::arg("path"), py::arg("json"));
    // For a process pool's worker: SIGTERM (a pool cancelled, a user's kill) removes the
    // temporary files of the outputs on their way, as the driver's handler does, and then ends
    // the worker as the signal does. A handler of Python's would run only once the engine
    // returned, which for a large file is long after the kill.
    m.def("_catch_term", [] {
        struct sigaction sa = {};
        sa.sa_handler = [](int sig) {
            rlload_discard_outputs();
            signal(sig, SIG_DFL);
            raise(sig);
        };
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
    });
    // The engine built into the module is the release it reports.
    m.attr("__version__") = rlload::version();
}

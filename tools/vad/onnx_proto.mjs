// A reader for the few ONNX protobuf messages the voice detector's tools need
// (model, graph, node, attribute, tensor). It decodes the wire format directly,
// so no schema or code generator is involved.

const WIRE_VARINT = 0;
const WIRE_FIXED64 = 1;
const WIRE_BYTES = 2;
const WIRE_FIXED32 = 5;

class Reader {
  constructor(bytes) {
    this.bytes = bytes;
    this.pos = 0;
  }

  done() {
    return this.pos >= this.bytes.length;
  }

  varint() {
    let result = 0n;
    for (let shift = 0n; ; shift += 7n) {
      if (this.done()) throw new Error('truncated varint');
      const b = this.bytes[this.pos++];
      result |= BigInt(b & 0x7f) << shift;
      if ((b & 0x80) === 0) return result;
    }
  }

  take(n) {
    if (this.pos + n > this.bytes.length) throw new Error('truncated field');
    const view = this.bytes.subarray(this.pos, this.pos + n);
    this.pos += n;
    return view;
  }
}

// Every field of one message as { field, wire, value }: a BigInt for varints,
// a byte view for length-delimited and fixed-width fields.
function readFields(bytes) {
  const reader = new Reader(bytes);
  const fields = [];
  while (!reader.done()) {
    const key = Number(reader.varint());
    const field = key >>> 3;
    const wire = key & 7;
    let value;
    if (wire === WIRE_VARINT) value = reader.varint();
    else if (wire === WIRE_FIXED64) value = reader.take(8);
    else if (wire === WIRE_BYTES) value = reader.take(Number(reader.varint()));
    else if (wire === WIRE_FIXED32) value = reader.take(4);
    else throw new Error(`unsupported wire type ${wire}`);
    fields.push({ field, wire, value });
  }
  return fields;
}

const text = (view) => new TextDecoder().decode(view);
const all = (fields, n) => fields.filter((f) => f.field === n);
const first = (fields, n) => fields.find((f) => f.field === n);
const string = (fields, n) => (first(fields, n) ? text(first(fields, n).value) : '');

// Repeated int64 fields arrive packed (one byte field) or one varint each.
function int64s(fields, n) {
  const out = [];
  for (const f of all(fields, n)) {
    if (f.wire === WIRE_VARINT) {
      out.push(f.value);
    } else {
      const reader = new Reader(f.value);
      while (!reader.done()) out.push(reader.varint());
    }
  }
  return out.map((v) => Number(BigInt.asIntN(64, v)));
}

// Concatenates byte views and reads them as little-endian values, the byte
// order ONNX stores regardless of the machine.
function littleEndian(views, width, read) {
  const total = views.reduce((n, v) => n + v.length, 0);
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const v of views) {
    bytes.set(v, at);
    at += v.length;
  }
  const data = new DataView(bytes.buffer);
  return Array.from({ length: total / width }, (_, i) => read(data, i * width));
}

const TENSOR_FLOAT = 1;
const TENSOR_INT64 = 7;

function decodeTensor(view) {
  const f = readFields(view);
  const dims = int64s(f, 1);
  const dataType = Number(first(f, 2)?.value ?? 0n);
  const name = string(f, 8);
  const raw = first(f, 9)?.value;
  let data;
  if (dataType === TENSOR_FLOAT) {
    const views = raw ? [raw] : all(f, 4).map((x) => x.value);
    data = Float32Array.from(littleEndian(views, 4, (d, at) => d.getFloat32(at, true)));
  } else if (dataType === TENSOR_INT64) {
    data = raw
      ? littleEndian([raw], 8, (d, at) => Number(d.getBigInt64(at, true)))
      : int64s(f, 7);
  }
  const count = dims.reduce((a, b) => a * b, 1);
  if (data && data.length !== count) {
    throw new Error(`tensor ${name}: ${data.length} values for shape [${dims}]`);
  }
  return { name, dims, dataType, data };
}

function decodeAttribute(view) {
  const f = readFields(view);
  const attr = { name: string(f, 1) };
  if (first(f, 3)) attr.i = Number(BigInt.asIntN(64, first(f, 3).value));
  if (first(f, 4)) attr.s = text(first(f, 4).value);
  if (first(f, 5)) attr.t = decodeTensor(first(f, 5).value);
  if (first(f, 6)) attr.g = decodeGraph(first(f, 6).value);
  const ints = int64s(f, 8);
  if (ints.length) attr.ints = ints;
  return attr;
}

function decodeNode(view) {
  const f = readFields(view);
  return {
    inputs: all(f, 1).map((x) => text(x.value)),
    outputs: all(f, 2).map((x) => text(x.value)),
    name: string(f, 3),
    opType: string(f, 4),
    attributes: all(f, 5).map((x) => decodeAttribute(x.value)),
  };
}

function decodeGraph(view) {
  const f = readFields(view);
  const names = (n) => all(f, n).map((x) => string(readFields(x.value), 1));
  return {
    name: string(f, 2),
    nodes: all(f, 1).map((x) => decodeNode(x.value)),
    initializers: all(f, 5).map((x) => decodeTensor(x.value)),
    inputs: names(11),
    outputs: names(12),
  };
}

// The model's top-level graph: { name, nodes, initializers, inputs, outputs },
// nodes as { inputs, outputs, name, opType, attributes }, attributes holding
// i, s, ints, t (tensor: { name, dims, dataType, data }) or g (a subgraph).
export function decodeModel(bytes) {
  const graph = first(readFields(bytes), 7);
  if (!graph) throw new Error('not an ONNX model: no graph');
  return decodeGraph(graph.value);
}
